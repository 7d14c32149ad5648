// What the engine reads from descriptions and settings: ICE servers in webrtcbin's form, the m-line
// a remote candidate belongs to, stream ids.

#include <gtest/gtest.h>

#include "platform/gtk/rtc/sdp_info.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {
namespace {

TEST(IceUris, StunOnceAndEveryTurnUrlWithItsCredentialsEscaped) {
    const RtcConfiguration configuration{
        .iceServers = {{.urls = {"stun:stun.one:3478", "stun:stun.two:3478"}, .username = {}, .credential = {}},
                       {.urls = {"turn:relay.example:3478?transport=udp", "turns:relay.example:5349?transport=tcp"},
                        .username = "1700000000:张三",
                        .credential = "a/b+c=@:"}},
        .relayOnly = false};
    const IceUris uris = iceUris(configuration);
    EXPECT_EQ(uris.stun, "stun://stun.one:3478");
    EXPECT_EQ(uris.turn,
              (std::vector<std::string>{
                  "turn://1700000000%3A%E5%BC%A0%E4%B8%89:a%2Fb%2Bc%3D%40%3A@relay.example:3478?transport=udp",
                  "turns://1700000000%3A%E5%BC%A0%E4%B8%89:a%2Fb%2Bc%3D%40%3A@relay.example:5349?transport=tcp"}));
}

constexpr const char* kOffer =
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE a1 v2\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\nc=IN IP4 0.0.0.0\r\na=mid:a1\r\na=sendrecv\r\n"
    "a=msid:stream-x track-a\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:0 PCMU/8000\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 98 96\r\nc=IN IP4 0.0.0.0\r\na=mid:v2\r\na=recvonly\r\n"
    "a=rtpmap:98 VP9/90000\r\na=rtpmap:96 VP8/90000\r\na=ssrc:42 msid:stream-y track-v\r\n";

TEST(DescribeMedia, MidsPayloadsDirectionsAndStreamIdsOfEachLine) {
    const auto lines = describeMedia(kOffer);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, "audio");
    EXPECT_EQ(lines[0].mid, "a1");
    EXPECT_EQ(lines[0].payloads.at("OPUS"), 111);
    EXPECT_EQ(lines[0].streamIds, std::vector<std::string>{"stream-x"});
    EXPECT_EQ(lines[1].payloads.at("VP8"), 96);
    EXPECT_EQ(lines[1].direction, "recvonly");
    EXPECT_EQ(lines[1].streamIds, std::vector<std::string>{"stream-y"});
    EXPECT_THROW(describeMedia("not sdp"), PlatformError);
}

struct CandidateCase {
    std::optional<std::string> mid;
    std::optional<int> index;
    std::optional<int> line;
};

TEST(CandidateLine, TheMidNamesTheLineOtherwiseTheIndexDoes) {
    const auto remote = describeMedia(kOffer);
    const CandidateCase cases[] = {
        {"v2", std::nullopt, 1},
        {"v2", 0, 1},
        {std::nullopt, 1, 1},
        {"zz", 0, 0},
        {"zz", std::nullopt, std::nullopt},
        {std::nullopt, 5, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const IceCandidate candidate{
            .candidate = "candidate:1 1 udp 1 10.0.0.1 9 typ host", .sdpMid = c.mid, .sdpMLineIndex = c.index};
        EXPECT_EQ(candidateLine(candidate, remote), c.line) << c.mid.value_or("-") << " " << c.index.value_or(-1);
    }
}

}  // namespace
}  // namespace lumo::platform::rtc
