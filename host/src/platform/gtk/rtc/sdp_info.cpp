/*
 * Translates between session text, server settings and the forms the engine works with. Session
 * descriptions become one MediaLine per m-line, in order, so a position in that vector is also the
 * m-line index that candidateLine looks up. Server URLs are rewritten separately into URIs with
 * the credentials embedded.
 */
#include "platform/gtk/rtc/sdp_info.hpp"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cctype>

#include "platform/gtk/rtc/gst_ref.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {

namespace {

std::string upper(std::string text) {
    // Taken as unsigned char because toupper is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string escaped(const std::string& part) {
    // With no extra characters allowed, reserved ones are percent-encoded: a ':' or '@' in a
    // credential becomes %3A or %40 and cannot be taken for a separator in the URI.
    GCharRef text(g_uri_escape_string(part.c_str(), nullptr, FALSE));
    return text.get();
}

}  // namespace

std::vector<MediaLine> describeMedia(const std::string& sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new_from_text(sdp.c_str(), &message);
    // Text that parses but has no m-line is refused as well, so callers get at least one line or
    // an exception.
    if (message == nullptr || gst_sdp_message_medias_len(message) == 0) {
        if (message != nullptr) gst_sdp_message_free(message);
        throw PlatformError("描述无效：没有媒体段");
    }
    std::vector<MediaLine> lines;
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
        MediaLine line;
        line.kind = gst_sdp_media_get_media(media) ? gst_sdp_media_get_media(media) : "";
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            const std::string key = attr->key ? attr->key : "";
            const std::string value = attr->value ? attr->value : "";
            if (key == "mid") {
                line.mid = value;
            } else if (key == "msid") {
                // Without a space, find returns npos and the whole value is the stream id. A "-"
                // means the track belongs to no stream.
                const std::string stream = value.substr(0, value.find(' '));
                if (!stream.empty() && stream != "-" &&
                    std::find(line.streamIds.begin(), line.streamIds.end(), stream) == line.streamIds.end())
                    line.streamIds.push_back(stream);
            } else if (key == "ssrc" && value.find(" msid:") != std::string::npos) {
                // "1234 msid:stream track", the form webrtcbin writes
                const auto start = value.find(" msid:") + 6;
                const std::string stream = value.substr(start, value.find(' ', start) - start);
                if (!stream.empty() && stream != "-" &&
                    std::find(line.streamIds.begin(), line.streamIds.end(), stream) == line.streamIds.end())
                    line.streamIds.push_back(stream);
            } else if (key == "rtpmap") {
                // "111 opus/48000/2"
                const auto space = value.find(' ');
                if (space == std::string::npos) continue;
                const int pt = std::atoi(value.substr(0, space).c_str());
                // For "111 opus/48000/2" the space is at 3 and the slash at 8, so four characters
                // are taken and stored as OPUS.
                const std::string name = upper(value.substr(space + 1, value.find('/', space) - space - 1));
                // emplace leaves an existing entry alone, so the first payload type listed for a
                // name wins.
                line.payloads.emplace(name, pt);
            } else if (key == "sendrecv" || key == "sendonly" || key == "recvonly" || key == "inactive") {
                line.direction = key;
            }
        }
        lines.push_back(std::move(line));
    }
    gst_sdp_message_free(message);
    return lines;
}

IceUris iceUris(const RtcConfiguration& configuration) {
    IceUris uris;
    for (const auto& server : configuration.iceServers) {
        for (const auto& url : server.urls) {
            const auto colon = url.find(':');
            if (colon == std::string::npos) continue;
            const std::string scheme = url.substr(0, colon);
            std::string rest = url.substr(colon + 1);
            if (rest.starts_with("//")) rest = rest.substr(2);
            if (scheme == "stun" && !uris.stun) {
                uris.stun = "stun://" + rest;
            } else if (scheme == "turn" || scheme == "turns") {
                uris.turn.push_back(scheme + "://" + escaped(server.username) + ":" + escaped(server.credential) + "@" +
                                    rest);
            }
        }
    }
    return uris;
}

std::optional<int> candidateLine(const IceCandidate& candidate, const std::vector<MediaLine>& remote) {
    // The mid is tried first; a mid that matches no line falls through to the index.
    if (candidate.sdpMid) {
        for (std::size_t i = 0; i < remote.size(); ++i)
            if (remote[i].mid == *candidate.sdpMid) return static_cast<int>(i);
    }
    // With no remote lines known, any index from 0 up is accepted. With two lines, index 2 is
    // refused.
    if (candidate.sdpMLineIndex && *candidate.sdpMLineIndex >= 0 &&
        (remote.empty() || *candidate.sdpMLineIndex < static_cast<int>(remote.size())))
        return candidate.sdpMLineIndex;
    return std::nullopt;
}

}  // namespace lumo::platform::rtc
