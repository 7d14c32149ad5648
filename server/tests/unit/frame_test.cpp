/*
 * Checks the push frame format, one type byte followed by the body, first on hand-written bytes
 * and then on a message that is encoded, parsed as a frame and decoded again.
 */
#include <gtest/gtest.h>

#include "push/frame.hpp"

using namespace lumo::push;

TEST(Frame, ParsesTypeByteAndBody) {
    struct Case {
        std::string bytes;
        std::optional<FrameType> type;
        std::string body;
    } cases[] = {
        {std::string("\0PONG", 5), FrameType::Pong, "PONG"},
        {"\x01", FrameType::Ping, ""},
        {std::string("\x03\x0a\x01k", 4), FrameType::SentBody, "\x0a\x01k"},
        {"", std::nullopt, ""},
        {"\x05xyz", std::nullopt, ""},
        {"\xffxyz", std::nullopt, ""},
    };
    // The PONG case needs its explicit length because its type byte is zero and would end a plain
    // literal. Empty input and the unknown types 5 and 255 give no frame.
    for (const auto& c : cases) {
        auto frame = parseFrame(c.bytes);
        ASSERT_EQ(frame.has_value(), c.type.has_value()) << c.bytes.size();
        if (!frame) continue;
        EXPECT_EQ(frame->type, *c.type);
        EXPECT_EQ(frame->body, c.body);
    }
}

TEST(Frame, MessageRoundTripsThroughTheSchema) {
    model::Message m;
    m.set_id(4242);
    m.set_action("999");
    m.set_content("Firefox");
    // This value does not fit in 32 bits, so a narrower field would lose it on the way.
    m.set_timestamp(1700000000000);
    auto bytes = encodeMessage(m);
    ASSERT_EQ(bytes[0], 2);
    auto frame = parseFrame(bytes);
    ASSERT_TRUE(frame);
    model::Message back;
    ASSERT_TRUE(back.ParseFromArray(frame->body.data(), static_cast<int>(frame->body.size())));
    EXPECT_EQ(back.id(), 4242);
    EXPECT_EQ(back.action(), "999");
    EXPECT_EQ(back.content(), "Firefox");
    EXPECT_EQ(back.timestamp(), 1700000000000);
    EXPECT_EQ(pingFrame(), std::string(1, '\x01'));
}
