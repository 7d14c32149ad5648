#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"

namespace lumo::store {

// Everything the service keeps. The embedded implementation is SQLite; a
// server database can take its place behind this interface.
class Store {
public:
    virtual ~Store() = default;

    // Users and sessions
    virtual std::optional<Id> createUser(const User& user) = 0;  // nullopt: telephone taken
    virtual std::optional<User> userById(Id id) = 0;
    virtual std::optional<User> userByTelephone(const std::string& telephone) = 0;
    virtual void setUserName(Id id, const std::string& name) = 0;
    virtual void setUserMotto(Id id, const std::string& motto) = 0;
    virtual void disableUser(Id id) = 0;
    virtual bool isEmpty() = 0;

    virtual void createSession(const std::string& tokenHash, Id userId) = 0;
    virtual std::optional<Session> session(const std::string& tokenHash) = 0;
    virtual void revokeSessions(const std::vector<std::string>& tokenHashes) = 0;
    virtual void bindSessionDevice(const std::string& tokenHash, const std::string& deviceId,
                                   const std::string& channel) = 0;
    // Token hashes of the user's live sessions bound to other devices of `channel`.
    virtual std::vector<std::string> otherDeviceSessions(Id userId, const std::string& channel,
                                                         const std::string& keepDeviceId) = 0;
    // Token hashes of all the user's live sessions.
    virtual std::vector<std::string> userSessions(Id userId) = 0;

    // Registration codes
    // Also forgets requests and codes that expired.
    virtual void saveCodeRequest(const std::string& requestId, const std::string& telephone, std::int64_t now,
                                 std::int64_t expiresAt) = 0;
    // Issues a code for a pending request of that telephone; false when there is none.
    virtual bool issueCode(const std::string& requestId, const std::string& telephone, const std::string& code,
                           std::int64_t now, std::int64_t expiresAt) = 0;
    // Consumes the code when it matches and is fresh; wrong guesses count against it.
    virtual bool consumeCode(const std::string& telephone, const std::string& code, std::int64_t now) = 0;
    virtual std::optional<std::string> lastCodeSent(const std::string& telephone) = 0;

    // Push ids and offline lists
    virtual Id nextId() = 0;
    virtual void enqueue(const std::vector<InboxEntry>& entries) = 0;
    virtual void saveMessage(const ChatMessage& message, const std::vector<InboxEntry>& entries) = 0;
    // What `deviceId` of the user has to fetch (every entry when it is empty).
    virtual std::vector<PushRecord> inbox(Id userId, const std::string& deviceId, int limit) = 0;
    virtual bool acknowledge(Id userId, Id id) = 0;
    // Drops exactly these entries of the user's list.
    virtual void acknowledge(Id userId, const std::vector<Id>& ids) = 0;

    // Messages
    virtual std::optional<ChatMessage> message(Id id) = 0;
    // The message an earlier request of `author` stored under this idempotency key.
    virtual std::optional<ChatMessage> messageByClientKey(Id author, const std::string& clientKey) = 0;
    virtual void markRevoked(Id id) = 0;
    // Newest first, ids below `beforeId` (0: no bound).
    virtual std::vector<ChatMessage> conversation(Id me, Id peer, Id beforeId, int limit) = 0;
    virtual std::int64_t conversationCount(Id me, Id peer) = 0;
    virtual std::vector<ChatMessage> groupHistory(Id groupId, Id beforeId, int limit) = 0;
    virtual std::int64_t groupHistoryCount(Id groupId) = 0;
    // The newest message of each of the user's conversations (one-to-one and
    // groups the user is in), the most recently active first.
    virtual std::vector<ChatMessage> recentConversations(Id userId, int limit) = 0;

    // Device tokens: a remembered sign-in, one per device, kept as a hash only
    virtual void saveDeviceToken(Id userId, const std::string& deviceId, const std::string& tokenHash) = 0;
    // The user the token was issued to for that device, unless revoked.
    virtual std::optional<Id> deviceTokenUser(const std::string& deviceId, const std::string& tokenHash) = 0;
    virtual void revokeDeviceToken(Id userId, const std::string& deviceId) = 0;
    virtual void revokeOtherDeviceTokens(Id userId, const std::string& keepDeviceId) = 0;

    // Friends
    virtual std::vector<FriendLink> friends(Id userId) = 0;
    virtual bool areFriends(Id a, Id b) = 0;
    virtual void saveFriendRequest(const FriendRequest& request) = 0;
    virtual std::optional<FriendRequest> friendRequest(Id from, Id to) = 0;
    // Makes both friends and closes the request.
    virtual void acceptFriend(Id applicant, Id accepter, const std::string& alias) = 0;
    virtual void removeFriend(Id a, Id b) = 0;
    virtual void setFriendAlias(Id userId, Id friendId, const std::string& alias) = 0;

    // Silence
    virtual std::vector<Silence> silences(Id userId) = 0;
    virtual void addSilence(Id userId, Silence silence) = 0;
    virtual void removeSilence(Id userId, Silence silence) = 0;

    // Groups and robots
    virtual Id createGroup(const Group& group, const std::vector<GroupMember>& members) = 0;
    // Creates the group with the offline entries announcing it, in one step;
    // each entry's `sender` becomes the new group's id.
    virtual Id createGroup(const Group& group, const std::vector<GroupMember>& members,
                           std::vector<InboxEntry>& entries) = 0;
    // Applies the change and queues the entries announcing it, in one step.
    virtual void changeGroup(const GroupChange& change, const std::vector<InboxEntry>& entries) = 0;
    virtual std::optional<Group> group(Id id) = 0;
    virtual std::vector<Group> groupsOf(Id userId) = 0;
    virtual std::vector<GroupMember> members(Id groupId) = 0;
    virtual std::optional<GroupMember> member(Id groupId, Id userId) = 0;
    virtual Id addRobot(const Robot& robot) = 0;
    virtual std::vector<Robot> robots(Id groupId) = 0;
    virtual std::optional<Robot> robotByUuid(const std::string& uuid) = 0;

    // Organization
    virtual Id createOrganization(const std::string& name) = 0;
    virtual Id addDepartment(const Department& department) = 0;
    virtual Id addDepartmentMember(const DepartmentMember& member) = 0;
    virtual std::optional<Organization> organizationOf(Id userId) = 0;
    virtual std::vector<Department> departments(Id organizationId) = 0;
    virtual std::vector<DepartmentMember> departmentMembers(Id organizationId) = 0;
    virtual bool areColleagues(Id a, Id b) = 0;

    // Organization changes (admin interface)
    virtual std::optional<Organization> organization(Id id) = 0;
    virtual std::optional<Department> department(Id id) = 0;
    // The user's membership; a user belongs to at most one organization.
    virtual std::optional<DepartmentMember> membershipOf(Id userId) = 0;
    // Adds the member unless the user already belongs to an organization; nullopt then.
    virtual std::optional<Id> addMemberOnce(const DepartmentMember& member) = 0;
    virtual void moveMember(Id userId, Id departmentId, const std::string& title) = 0;
    virtual void removeMember(Id userId) = 0;
    virtual void renameDepartment(Id id, const std::string& name) = 0;

    // Official accounts
    virtual Id addOfficialAccount(const OfficialAccount& account) = 0;
    virtual Id addOfficialMenu(const OfficialMenu& menu) = 0;
    virtual void subscribe(Id userId, Id accountId) = 0;
    virtual void unsubscribe(Id userId, Id accountId) = 0;
    virtual bool isSubscribed(Id userId, Id accountId) = 0;
    virtual std::vector<Id> subscribers(Id accountId) = 0;
    // Accounts whose name or public account name contains `text`, at most `limit`.
    virtual std::vector<OfficialAccount> searchOfficialAccounts(const std::string& text, int limit) = 0;
    virtual std::vector<OfficialAccount> subscriptions(Id userId) = 0;
    virtual std::optional<OfficialAccount> officialAccount(Id id) = 0;
    virtual std::vector<OfficialMenu> officialMenus(Id accountId) = 0;

    // Stickers
    virtual Id addEmoticon(const Emoticon& emoticon) = 0;
    virtual Id addEmoticonItem(const EmoticonItem& item) = 0;
    virtual std::vector<Emoticon> emoticonPage(int page, int size) = 0;
    virtual std::int64_t emoticonCount() = 0;
    virtual std::optional<Emoticon> emoticon(Id id) = 0;
    virtual std::vector<EmoticonItem> emoticonItems(Id emoticonId) = 0;
    virtual void addUserEmoticon(Id userId, Id emoticonId) = 0;  // idempotent
    virtual std::vector<Emoticon> userEmoticons(Id userId) = 0;

    // Moment rules (idempotent both ways)
    virtual std::vector<MomentRule> momentRules(Id userId) = 0;
    virtual void addMomentRule(Id userId, MomentRule rule) = 0;
    virtual void removeMomentRule(Id userId, MomentRule rule) = 0;

    // Moments and their comments
    // Stores the moment with the offline entries announcing it, in one step;
    // each entry's `sender` becomes the new moment's id.
    virtual Id addMoment(const Moment& moment, std::vector<InboxEntry>& entries) = 0;
    virtual std::optional<Moment> moment(Id id) = 0;
    // Removes the moment with its comments and queues the entries, in one step.
    virtual void deleteMoment(Id id, const std::vector<InboxEntry>& entries) = 0;
    // The moments of `authors` whose audience includes `viewer`, newest first;
    // with `withMedia`, only those that carry pictures or a video.
    virtual std::vector<Moment> visibleMoments(Id viewer, const std::vector<Id>& authors, int offset, int limit,
                                               bool withMedia = false) = 0;
    virtual std::int64_t visibleMomentCount(Id viewer, const std::vector<Id>& authors) = 0;
    // Oldest first, placeholders included.
    virtual std::vector<Comment> comments(const std::vector<Id>& momentIds) = 0;
    virtual std::optional<Comment> comment(Id id) = 0;
    virtual std::optional<Comment> praiseOf(Id momentId, Id uid) = 0;
    // Stores the comment with its entries, in one step; each entry's `content`
    // becomes the new comment's id. Nullopt when the moment, or the comment
    // replied to, is gone by then.
    virtual std::optional<Id> addComment(const Comment& comment, std::vector<InboxEntry>& entries) = 0;
    // Removes the comment, or keeps it as a deleted placeholder when replies hang
    // on it (true then), and queues the entries, in one step.
    virtual bool removeComment(Id id, const std::vector<InboxEntry>& entries) = 0;

    // Notes, oldest first; removal only by their owner (false when none was removed).
    virtual Id addNote(const Note& note) = 0;
    virtual std::vector<Note> notes(Id owner) = 0;
    virtual bool removeNote(Id owner, Id id) = 0;

    // Object store metadata
    virtual void saveObject(const StoredObject& object) = 0;
    virtual std::optional<StoredObject> object(const std::string& bucket, const std::string& key) = 0;
};

}  // namespace lumo::store
