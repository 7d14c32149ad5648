#pragma once

// The action codes of the push messages this service sends, and the codes of
// its answers to push requests; the client routes on exactly these texts.
namespace lumo::push {

namespace action {

// Chat messages: kept in the message history.
inline constexpr const char* kChat = "0";       // one-to-one
inline constexpr const char* kGroupChat = "3";  // group, written by a member (`extra` = author)
inline constexpr const char* kRobotChat = "4";  // group, written by a robot (`extra` = robot id)

// One-to-one and friend events.
inline constexpr const char* kRead = "100";           // `content` = the ids the peer read
inline constexpr const char* kRecall = "101";         // `content` = the recalled id
inline constexpr const char* kNameChanged = "103";    // `content` = the new name
inline constexpr const char* kMottoChanged = "104";   // `content` = the new motto
inline constexpr const char* kFriendRequest = "105";  // `content` = the greeting
inline constexpr const char* kFriendAccepted = "106";
inline constexpr const char* kFriendRemoved = "107";
inline constexpr const char* kTyping = "108";       // live only
inline constexpr const char* kOwnChatCopy = "109";  // my one-to-one message, sent from another device

// Group events: `sender` = the group, `title` = {"name": the acting user's name}.
inline constexpr const char* kGroupJoined = "300";         // to the new member; `extra` = the inviter
inline constexpr const char* kGroupRemovedYou = "301";     // to the removed member
inline constexpr const char* kGroupMemberLeft = "302";     // `content` = the member who left
inline constexpr const char* kGroupDissolved = "303";
inline constexpr const char* kGroupRenamed = "304";        // `content` = the new name
inline constexpr const char* kGroupNotice = "305";         // `content` = the notice
inline constexpr const char* kGroupTransferred = "307";    // `content` = the new owner
inline constexpr const char* kGroupMuted = "308";
inline constexpr const char* kGroupUnmuted = "309";
inline constexpr const char* kGroupRecall = "310";         // `content` = the recalled id
inline constexpr const char* kGroupMembersAdded = "311";   // `content` = JSON {member id: name}
inline constexpr const char* kGroupMembersRemoved = "312"; // `content` = comma-separated member ids
inline constexpr const char* kGroupRobotAdded = "313";
inline constexpr const char* kGroupMemberAlias = "318";    // `content` = the member, `extra` = the alias
inline constexpr const char* kOwnGroupCopy = "320";  // my group message, sent from another device
inline constexpr const char* kGroupRead = "321";     // `content` = the ids read, `extra` = the reader

// Organization events: the client refetches the account data and rebuilds its
// directory. `sender` = the organization, `content` = the user or department changed.
// "405" and "406" are left for removing a department and renaming the organization.
inline constexpr const char* kOrgMemberAdded = "400";
inline constexpr const char* kOrgMemberRemoved = "401";
inline constexpr const char* kOrgMemberMoved = "402";  // another department, another title, or both
inline constexpr const char* kDepartmentRenamed = "403";
inline constexpr const char* kDepartmentAdded = "404";

// Account state.
inline constexpr const char* kDisabled = "998";
inline constexpr const char* kSignedInElsewhere = "999";  // `content` = the new device's name

}  // namespace action

namespace reply {

inline constexpr const char* kOk = "200";
inline constexpr const char* kBadRequest = "400";
inline constexpr const char* kSignedOut = "401";
inline constexpr const char* kDisabled = "403";

}  // namespace reply

}  // namespace lumo::push
