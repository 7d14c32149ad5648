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

// Official accounts: `sender` = the account.
inline constexpr const char* kOfficialMessage = "200";  // to each follower; kept in the offline list

// Group events: `sender` = the group, `title` = {"name": the acting user's name}.
inline constexpr const char* kAddedToGroup = "300";      // to the new member; `extra` = the inviter
inline constexpr const char* kRemovedFromGroup = "301";  // to the removed member
inline constexpr const char* kGroupMemberLeft = "302";   // `content` = the member who left
inline constexpr const char* kGroupDissolved = "303";
inline constexpr const char* kGroupRenamed = "304";      // `content` = the new name
inline constexpr const char* kGroupNotice = "305";       // `content` = the notice
inline constexpr const char* kGroupTransferred = "307";  // `content` = the new owner
inline constexpr const char* kGroupMuted = "308";
inline constexpr const char* kGroupUnmuted = "309";
inline constexpr const char* kGroupRecall = "310";          // `content` = the recalled id
inline constexpr const char* kGroupMembersAdded = "311";    // `content` = JSON {member id: name}
inline constexpr const char* kGroupMembersRemoved = "312";  // `content` = comma-separated member ids
inline constexpr const char* kGroupRobotAdded = "313";
inline constexpr const char* kGroupMemberAlias = "318";  // `content` = the member, `extra` = the alias
inline constexpr const char* kOwnGroupCopy = "320";      // my group message, sent from another device
inline constexpr const char* kGroupRead = "321";         // `content` = the ids read, `extra` = the reader

// Organization events: the client refetches the account data and rebuilds its
// directory. `sender` = the organization, `content` = the user or department changed.
// "405" and "406" are left for removing a department and renaming the organization.
inline constexpr const char* kOrgMemberAdded = "400";
inline constexpr const char* kOrgMemberRemoved = "401";
inline constexpr const char* kOrgMemberMoved = "402";  // another department, another title, or both
inline constexpr const char* kDepartmentRenamed = "403";
inline constexpr const char* kDepartmentAdded = "404";

// Moment events: `sender` = the moment, `extra` = its author.
inline constexpr const char* kMomentPosted = "500";
inline constexpr const char* kMomentDeleted = "501";
inline constexpr const char* kMomentComment = "502";  // comment or praise; `content` = it, `title` = the one replied to
inline constexpr const char* kMomentCommentRemoved = "503";  // `content` = the comment, `title` = its author

// One-to-one calls: `sender` = the peer. Live only, like every call event.
inline constexpr const char* kVoiceCall = "900";  // rings the callee
inline constexpr const char* kVideoCall = "901";
inline constexpr const char* kCallAccepted = "902";
inline constexpr const char* kCallRejected = "903";
inline constexpr const char* kCallBusy = "904";
inline constexpr const char* kCallHungUp = "905";
inline constexpr const char* kCallCancelled = "906";          // `content` = "1" video, "0" voice
inline constexpr const char* kCallIce = "907";                // `content` = the candidate as JSON text
inline constexpr const char* kCallOffer = "908";              // `content` = SDP
inline constexpr const char* kCallAnswer = "909";             // `content` = SDP
inline constexpr const char* kCallAcceptedElsewhere = "928";  // to the callee's other devices
inline constexpr const char* kCallRejectedElsewhere = "929";

// Group calls: `sender` = the member it concerns, `extra` = the call's tag.
inline constexpr const char* kGroupVoiceCall = "910";  // `content` = JSON {member id: name}, every participant
inline constexpr const char* kGroupVideoCall = "911";
inline constexpr const char* kGroupCallAccepted = "912";  // `content` = JSON {"audio": 1, "video": 0 or 1}
inline constexpr const char* kGroupCallRejected = "913";
inline constexpr const char* kGroupCallBusy = "914";
inline constexpr const char* kGroupMicrophone = "915";        // `content` = "true" on, "false" off
inline constexpr const char* kGroupCamera = "916";            // `content` = "true" on, "false" off
inline constexpr const char* kGroupCallMembersAdded = "917";  // `content` = JSON {member id: name}
inline constexpr const char* kGroupCallQuit = "918";
inline constexpr const char* kGroupCallCancelled = "919";
inline constexpr const char* kGroupCallOffer = "920";   // `content` = SDP, `extra` = JSON {audio, video, tag}
inline constexpr const char* kGroupCallAnswer = "921";  // `content` = SDP
inline constexpr const char* kGroupCallIce = "922";     // `content` = the candidate as JSON text
inline constexpr const char* kGroupCallUnanswered = "923";
inline constexpr const char* kGroupCallFinished = "924";
inline constexpr const char* kGroupMicrophonesDisabled = "925";
inline constexpr const char* kGroupMicrophonesResumed = "926";
inline constexpr const char* kGroupCallAcceptedElsewhere = "930";  // to the invitee's other devices
inline constexpr const char* kGroupCallRejectedElsewhere = "931";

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
