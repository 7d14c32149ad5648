/*
 * Turns push messages into a type byte followed by a body, and back. Messages, replies and pings
 * are encoded through encodeFrame; MessageTemplate keeps one encoded message without its receiver
 * and completes a copy for each receiver, which saves serializing again.
 */
#include "push/frame.hpp"

#include <cstdint>

namespace lumo::push {

std::optional<Frame> parseFrame(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    auto type = static_cast<unsigned char>(bytes[0]);
    if (type > static_cast<unsigned char>(FrameType::ReplyBody)) return std::nullopt;
    // The body is a view into `bytes`, so the frame must not outlive that buffer.
    return Frame{static_cast<FrameType>(type), bytes.substr(1)};
}

std::string encodeFrame(FrameType type, std::string_view body) {
    std::string out;
    out.reserve(body.size() + 1);
    out.push_back(static_cast<char>(type));
    out.append(body);
    return out;
}

std::string encodeMessage(const model::Message& message) {
    return encodeFrame(FrameType::Message, message.SerializeAsString());
}

MessageTemplate::MessageTemplate(model::Message message) {
    message.clear_receiver();
    base_ = encodeMessage(message);
}

std::string MessageTemplate::frameFor(std::string_view receiver) const {
    // An empty string is the field's default, which an encoder leaves out.
    if (receiver.empty()) return base_;
    constexpr char kReceiverTag = (model::Message::kReceiverFieldNumber << 3) | 2;  // length-delimited
    std::string out;
    out.reserve(base_.size() + receiver.size() + 6);
    out.append(base_);
    out.push_back(kReceiverTag);
    // The length as a varint, low seven bits first, with the high bit set while more follow: 5
    // gives 05, 300 gives AC 02.
    for (auto n = static_cast<std::uint64_t>(receiver.size());; n >>= 7) {
        if (n < 0x80) {
            out.push_back(static_cast<char>(n));
            break;
        }
        out.push_back(static_cast<char>((n & 0x7f) | 0x80));
    }
    out.append(receiver);
    return out;
}

std::string encodeReply(const model::ReplyBody& reply) {
    return encodeFrame(FrameType::ReplyBody, reply.SerializeAsString());
}

std::string pingFrame() { return encodeFrame(FrameType::Ping, {}); }

}  // namespace lumo::push
