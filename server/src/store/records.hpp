#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::store {

using Id = std::int64_t;

struct User {
    Id id = 0;
    std::string telephone;
    std::string name;
    std::string motto;
    std::string email;
    int gender = 0;
    bool disabled = false;
    std::string passwordHash;
    std::int64_t createTime = 0;
};

struct Session {
    Id userId = 0;
    std::string deviceId;  // empty until the first push bind
    std::string channel;
    bool revoked = false;
};

// The shape of a push Message, as stored in a user's offline list.
struct PushRecord {
    Id id = 0;
    std::string action;
    std::string content;
    std::string sender;
    std::string receiver;
    std::string extra;
    std::string title;
    std::string format;
    std::int64_t timestamp = 0;
};

struct InboxEntry {
    Id userId = 0;
    PushRecord record;
    // Not offered to this device of the user (the sender's own, for copies of its sends).
    std::string exceptDevice;
};

struct ChatMessage {
    Id id = 0;
    Id author = 0;  // user id, or robot id for robot answers
    Id target = 0;  // peer user id or group id
    bool group = false;
    std::string action;  // "0", "3" or "4"
    int format = 0;
    std::string content;
    std::string title;
    std::int64_t timestamp = 0;
    bool revoked = false;
    // The sender's idempotency key for this delivery; empty when the request carried none.
    std::string clientKey;
};

struct FriendLink {
    Id friendId = 0;
    std::string alias;
};

struct FriendRequest {
    Id from = 0;
    Id to = 0;
    std::string message;
    std::int64_t time = 0;
};

struct Group {
    Id id = 0;
    std::string name;
    Id ownerId = 0;
    std::string notice;
    int state = 0;  // 1: muted for everybody but the owner
    std::int64_t createTime = 0;
};

struct GroupMember {
    Id groupId = 0;
    Id userId = 0;
    int type = 0;  // 1 owner, 0 member
    std::string alias;
    std::int64_t createTime = 0;
};

struct Robot {
    Id id = 0;
    Id groupId = 0;
    Id uid = 0;  // who added it
    std::string name;
    std::string uuid;
    std::string webhook;
    int state = 0;
    std::int64_t createTime = 0;
};

struct MemberAlias {
    Id userId = 0;
    std::string alias;
};

// One change of a group, applied as a whole.
struct GroupChange {
    Id groupId = 0;
    std::optional<std::string> name;
    std::optional<std::string> notice;
    std::optional<int> state;
    std::optional<Id> newOwner;  // the old owner's row becomes type 0, the new one's type 1
    std::vector<GroupMember> added;
    std::vector<Id> removed;
    std::optional<MemberAlias> alias;
    std::optional<Robot> robot;  // added
    bool dissolved = false;      // the group, its members and its robots are gone
};

struct Organization {
    Id id = 0;
    std::string name;
};

struct Department {
    Id id = 0;
    Id organizationId = 0;
    Id parentId = 0;
    std::string name;
    Id leaderUid = 0;
};

struct DepartmentMember {
    Id id = 0;
    Id departmentId = 0;
    Id organizationId = 0;
    Id uid = 0;
    std::string title;
};

struct OfficialAccount {
    Id id = 0;
    std::string account;
    std::string name;
    std::string description;
    std::string greet;
    std::string webhook;
    std::string website;
};

struct OfficialMenu {
    Id id = 0;
    Id serverId = 0;
    Id parentId = 0;
    std::string name;
    int type = 0;
    std::string code;
    std::string content;
    int sort = 0;
};

struct Emoticon {
    Id id = 0;
    std::string name;
    std::string description;
    int type = 0;
    int state = 0;
};

struct EmoticonItem {
    Id id = 0;
    Id emoticonId = 0;
    std::string name;
    int type = 0;
};

struct Silence {
    Id targetId = 0;
    int type = 0;
};

// Who may see whose moments: kept by `userId` about `targetId`.
struct MomentRule {
    Id targetId = 0;
    int type = 0;  // kMomentBlacked or kMomentIgnored
};
inline constexpr int kMomentBlacked = 0;  // the target may not see my moments
inline constexpr int kMomentIgnored = 1;  // I do not see the target's moments

// Who a moment is for, besides its author.
inline constexpr int kVisibleToAll = 0;
inline constexpr int kVisibleToAuthor = 1;
inline constexpr int kVisibleToListed = 2;
inline constexpr int kHiddenFromListed = 3;

struct Moment {
    Id id = 0;
    Id uid = 0;
    int type = 0;
    std::string text;
    std::string content;   // JSON text
    std::string metadata;  // JSON text
    int visibleType = kVisibleToAll;
    std::vector<Id> listed;  // the users `visibleType` 2 or 3 names
    std::int64_t createTime = 0;
};

inline constexpr int kComment = 0;
inline constexpr int kReply = 1;
inline constexpr int kPraise = 2;

struct Comment {
    Id id = 0;
    Id momentId = 0;
    Id uid = 0;
    int type = kComment;
    Id parentId = 0;
    std::string content;
    bool deleted = false;  // kept as a placeholder because replies hang on it
    std::int64_t createTime = 0;
};

// A kept copy of a message (a favorite); its files are copies of its own.
struct Note {
    Id id = 0;
    Id owner = 0;
    int format = 0;
    std::string content;
    std::string extra;
    std::int64_t timestamp = 0;
};

struct StoredObject {
    std::string bucket;
    std::string key;
    Id owner = 0;
    std::int64_t size = 0;
    std::string contentType;
};

}  // namespace lumo::store
