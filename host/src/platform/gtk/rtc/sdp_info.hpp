#pragma once
// What the engine reads out of session descriptions and ICE server settings.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtc.hpp"

namespace lumo::platform::rtc {

struct MediaLine {
    std::string kind;  // audio, video (or whatever else the m-line names)
    std::string mid;
    std::vector<std::string> streamIds;   // a=msid
    std::map<std::string, int> payloads;  // upper-case encoding name -> first payload type offered for it
    std::string direction = "sendrecv";
};

// Throws PlatformError "描述无效：…" when the text is not SDP.
std::vector<MediaLine> describeMedia(const std::string& sdp);

// webrtcbin's forms of the configuration's servers: stun://host:port and turn(s)://user:pass@host:port?transport=…
struct IceUris {
    std::optional<std::string> stun;
    std::vector<std::string> turn;
};
IceUris iceUris(const RtcConfiguration& configuration);

// The m-line index of a candidate: its own index, or the one whose mid it names.
std::optional<int> candidateLine(const IceCandidate& candidate, const std::vector<MediaLine>& remote);

}  // namespace lumo::platform::rtc
