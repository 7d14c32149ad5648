/*
 * Checks the push frame format: one byte for the type, then a body, which for a message is a
 * serialized model::Message. Bytes go through parseFrame, and the bodies of message frames are
 * parsed back with protobuf, so what the encoders write is tested against what a reader gets. A
 * frame built from a shared MessageTemplate for one receiver must carry the same message as one
 * filled in for that receiver from the start.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "push/frame.hpp"

using namespace lumo::push;

TEST(Frame, ParsesTypeByteAndBody) {
    // A case without a type is one parseFrame must refuse: no bytes at all, or a first byte that
    // is no known type, such as 5 or 0xff. The PONG case gives its length because a string built
    // from a plain literal would stop at the leading NUL.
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
    m.set_timestamp(1700000000000);
    auto bytes = encodeMessage(m);
    // Checked on the raw byte, since a wrong type value shared by encoder and parser would survive
    // the round trip.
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

TEST(Frame, ATemplateFrameForAReceiverParsesToTheWholeMessage) {
    const std::string longText(2048, 'x');
    const std::string longReceiver(200, '7');  // a length over one varint byte
    struct Case {
        const char* name;
        std::int64_t id;
        std::string content;
        std::string title;
        std::string receiver;
    } cases[] = {
        {"empty fields", 0, "", "", "2"},
        {"unicode", 1000000001, "你好 😀 <b>&amp;</b>", R"({"name":"张三"})", "42"},
        {"2 KB of content", 7, longText, "{}", "1000"},
        {"64-bit id", INT64_MAX, "x", "{}", "9223372036854775807"},
        {"a long receiver", 3, "y", "{}", longReceiver},
        {"no receiver", 4, "z", "{}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Message full;
        full.set_id(c.id);
        full.set_action("3");
        full.set_content(c.content);
        full.set_sender("77");
        full.set_receiver(c.receiver);
        full.set_extra("5");
        full.set_title(c.title);
        full.set_format("0");
        full.set_timestamp(1700000000123);
        auto shared = full;
        shared.set_receiver("someone else");  // the template's own receiver is left out

        auto bytes = MessageTemplate(shared).frameFor(c.receiver);
        auto frame = parseFrame(bytes);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->type, FrameType::Message);
        model::Message back;
        ASSERT_TRUE(back.ParseFromArray(frame->body.data(), static_cast<int>(frame->body.size())));
        // Both sides are serialized anew by the same code, so the order in which the frame holds
        // its fields does not matter, while a lost or changed value does.
        EXPECT_EQ(back.SerializeAsString(), full.SerializeAsString());
        EXPECT_EQ(back.receiver(), c.receiver);
    }
}
