/*
 * Keeps an app's users, sessions, messages, groups, moments and other records in SQLite, behind
 * the Store interface. Callers reach it through the overrides, which work on the one Database
 * object, and the private helpers hold steps that several of them can share. The commit queue is
 * built on that same database and mutex, so grouped writes and direct calls compete for one lock.
 * Changes that users must hear about carry InboxEntry lists, which devices later read with inbox
 * and clear with acknowledge.
 */
#pragma once

#include <filesystem>
#include <mutex>

#include "store/checkpointer.hpp"
#include "store/commit_queue.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace lumo::store {

// The embedded store: one SQLite file in WAL mode, calls serialised. Message
// writes, the most frequent, are committed in groups.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::filesystem::path& file);

    // The id comes back only when a user was created, so check for an empty result before using
    // it.
    std::optional<Id> createUser(const User& user) override;
    std::optional<User> userById(Id id) override;
    std::optional<User> userByTelephone(const std::string& telephone) override;
    void setUserName(Id id, const std::string& name) override;
    void setUserMotto(Id id, const std::string& motto) override;
    void disableUser(Id id) override;
    bool isEmpty() override;

    // Takes no device, so a new session has none from this call; bindSessionDevice supplies the
    // device and channel afterwards. Sessions are looked up by the hash, so callers must hash a
    // token the same way every time.
    void createSession(const std::string& tokenHash, Id userId) override;
    std::optional<Session> session(const std::string& tokenHash) override;
    void revokeSessions(const std::vector<std::string>& tokenHashes) override;
    void bindSessionDevice(const std::string& tokenHash, const std::string& deviceId,
                           const std::string& channel) override;
    // The result has the type revokeSessions takes, so it can be passed straight on. They are
    // still two separate calls: a session created between them is missing from the list and stays
    // valid.
    std::vector<std::string> otherDeviceSessions(Id userId, const std::string& channel,
                                                 const std::string& keepDeviceId) override;
    std::vector<std::string> userSessions(Id userId) override;

    void saveCodeRequest(const std::string& requestId, const std::string& telephone, std::int64_t now,
                         std::int64_t expiresAt) override;
    // The time is an argument here and in consumeCode, so both must be given the same clock and
    // unit or expiry cannot be compared correctly.
    bool issueCode(const std::string& requestId, const std::string& telephone, const std::string& code,
                   std::int64_t now, std::int64_t expiresAt) override;
    bool consumeCode(const std::string& telephone, const std::string& code, std::int64_t now) override;
    std::optional<std::string> lastCodeSent(const std::string& telephone) override;

    Id nextId() override;
    void enqueue(const std::vector<InboxEntry>& entries) override;
    // Takes the message and its inbox entries in one call. With a separate enqueue, another
    // thread's call could run in between and see one without the other.
    void saveMessage(const ChatMessage& message, const std::vector<InboxEntry>& entries) override;
    std::vector<PushRecord> inbox(Id userId, const std::string& deviceId, int limit) override;
    bool acknowledge(Id userId, Id id) override;
    // Unlike the single-id overload it returns nothing, so a caller that needs to know the outcome
    // for an id must acknowledge that one alone.
    void acknowledge(Id userId, const std::vector<Id>& ids) override;

    std::optional<ChatMessage> message(Id id) override;
    std::optional<ChatMessage> messageByClientKey(Id author, const std::string& clientKey) override;
    void markRevoked(Id id) override;
    // Pages by message id rather than by offset, so a message arriving between two calls does not
    // shift the next page.
    std::vector<ChatMessage> conversation(Id me, Id peer, Id beforeId, int limit) override;
    std::int64_t conversationCount(Id me, Id peer) override;
    std::vector<ChatMessage> groupHistory(Id groupId, Id beforeId, int limit) override;
    std::int64_t groupHistoryCount(Id groupId) override;
    std::vector<ChatMessage> recentConversations(Id userId, int limit) override;

    void saveDeviceToken(Id userId, const std::string& deviceId, const std::string& tokenHash) override;
    std::optional<Id> deviceTokenUser(const std::string& deviceId, const std::string& tokenHash) override;
    void revokeDeviceToken(Id userId, const std::string& deviceId) override;
    void revokeOtherDeviceTokens(Id userId, const std::string& keepDeviceId) override;

    std::vector<FriendLink> friends(Id userId) override;
    bool areFriends(Id a, Id b) override;
    void saveFriendRequest(const FriendRequest& request) override;
    std::optional<FriendRequest> friendRequest(Id from, Id to) override;
    // Both ids have the same type, so the compiler will not catch a swap: the one who asked comes
    // first, the one who agrees second.
    void acceptFriend(Id applicant, Id accepter, const std::string& alias) override;
    void removeFriend(Id a, Id b) override;
    void setFriendAlias(Id userId, Id friendId, const std::string& alias) override;

    std::vector<Silence> silences(Id userId) override;
    void addSilence(Id userId, Silence silence) override;
    void removeSilence(Id userId, Silence silence) override;

    Id createGroup(const Group& group, const std::vector<GroupMember>& members) override;
    // The entries are not const because the group's id exists only once this call has made it, so
    // the list may come back changed. changeGroup, whose group already exists, takes its list as
    // const.
    Id createGroup(const Group& group, const std::vector<GroupMember>& members,
                   std::vector<InboxEntry>& entries) override;
    void changeGroup(const GroupChange& change, const std::vector<InboxEntry>& entries) override;
    std::optional<Group> group(Id id) override;
    std::vector<Group> groupsOf(Id userId) override;
    std::vector<GroupMember> members(Id groupId) override;
    std::optional<GroupMember> member(Id groupId, Id userId) override;
    Id addRobot(const Robot& robot) override;
    std::vector<Robot> robots(Id groupId) override;
    std::optional<Robot> robotByUuid(const std::string& uuid) override;

    Id createOrganization(const std::string& name) override;
    Id addDepartment(const Department& department) override;
    Id addDepartmentMember(const DepartmentMember& member) override;
    std::optional<Organization> organizationOf(Id userId) override;
    std::vector<Department> departments(Id organizationId) override;
    std::vector<DepartmentMember> departmentMembers(Id organizationId) override;
    bool areColleagues(Id a, Id b) override;

    std::optional<Organization> organization(Id id) override;
    std::optional<Department> department(Id id) override;
    std::optional<DepartmentMember> membershipOf(Id userId) override;
    // Unlike addDepartmentMember, this can return no id, and the caller must handle that case.
    std::optional<Id> addMemberOnce(const DepartmentMember& member) override;
    void moveMember(Id userId, Id departmentId, const std::string& title) override;
    void removeMember(Id userId) override;
    void renameDepartment(Id id, const std::string& name) override;

    Id addOfficialAccount(const OfficialAccount& account) override;
    Id addOfficialMenu(const OfficialMenu& menu) override;
    void subscribe(Id userId, Id accountId) override;
    void unsubscribe(Id userId, Id accountId) override;
    bool isSubscribed(Id userId, Id accountId) override;
    std::vector<Id> subscribers(Id accountId) override;
    std::vector<OfficialAccount> searchOfficialAccounts(const std::string& text, int limit) override;
    std::vector<OfficialAccount> subscriptions(Id userId) override;
    std::optional<OfficialAccount> officialAccount(Id id) override;
    std::vector<OfficialMenu> officialMenus(Id accountId) override;

    Id addEmoticon(const Emoticon& emoticon) override;
    Id addEmoticonItem(const EmoticonItem& item) override;
    std::vector<Emoticon> emoticonPage(int page, int size) override;
    std::int64_t emoticonCount() override;
    std::optional<Emoticon> emoticon(Id id) override;
    std::vector<EmoticonItem> emoticonItems(Id emoticonId) override;
    void addUserEmoticon(Id userId, Id emoticonId) override;
    std::vector<Emoticon> userEmoticons(Id userId) override;

    // Moment rules
    std::vector<MomentRule> momentRules(Id userId) override;
    void addMomentRule(Id userId, MomentRule rule) override;
    void removeMomentRule(Id userId, MomentRule rule) override;

    // Takes a changeable list for the same reason as createGroup: the new moment's id is not known
    // beforehand. deleteMoment is given the id and leaves its list alone.
    Id addMoment(const Moment& moment, std::vector<InboxEntry>& entries) override;
    std::optional<Moment> moment(Id id) override;
    void deleteMoment(Id id, const std::vector<InboxEntry>& entries) override;
    // Uses an offset, so a moment added or deleted between two calls can make the next page repeat
    // or skip one.
    std::vector<Moment> visibleMoments(Id viewer, const std::vector<Id>& authors, int offset, int limit,
                                       bool withMedia) override;
    // Pass the same viewer and authors as to visibleMoments, or the total will not match the
    // pages.
    std::int64_t visibleMomentCount(Id viewer, const std::vector<Id>& authors) override;
    std::vector<Comment> comments(const std::vector<Id>& momentIds) override;
    std::optional<Comment> comment(Id id) override;
    std::optional<Comment> praiseOf(Id momentId, Id uid) override;
    std::optional<Id> addComment(const Comment& comment, std::vector<InboxEntry>& entries) override;
    bool removeComment(Id id, const std::vector<InboxEntry>& entries) override;

    Id addNote(const Note& note) override;
    std::vector<Note> notes(Id owner) override;
    bool removeNote(Id owner, Id id) override;

    void saveObject(const StoredObject& object) override;
    std::optional<StoredObject> object(const std::string& bucket, const std::string& key) override;

private:
    // For callers that already hold mutex_. A std::mutex cannot be locked twice by one thread, so
    // code holding it must use this and not nextId.
    Id nextIdLocked();
    void enqueueLocked(const std::vector<InboxEntry>& entries);
    Id createGroupLocked(const Group& group, const std::vector<GroupMember>& members);
    // Works on the caller's vector in place and returns nothing.
    void readListed(std::vector<Moment>& moments);

    static constexpr Id kIdBlock = 1000;

    // Declared first so that it outlives the members below, which are destroyed in reverse order.
    // It also makes the store impossible to copy.
    std::mutex mutex_;
    Database db_;
    // In WAL mode, commits gather in a separate log until a checkpoint copies them into the
    // database file. Standing after db_, this is destroyed before the database closes.
    Checkpointer checkpointer_;
    // Its initialiser uses db_ and mutex_, so it must stay below both. It is also destroyed before
    // them.
    CommitQueue writes_{db_, mutex_};
    // Starts equal to blockEndId_, so a new object has no ids in hand. Both counters live only in
    // memory and are lost on restart.
    Id nextFreeId_ = 0;
    Id blockEndId_ = 0;
};

}  // namespace lumo::store
