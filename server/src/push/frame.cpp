/*
 * Converts between WebSocket messages and typed frames: one type byte, then a body that is
 * serialized protobuf for messages and replies and empty for pings.
 */
#include "push/frame.hpp"

namespace lumo::push {

std::optional<Frame> parseFrame(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    auto type = static_cast<unsigned char>(bytes[0]);
    // ReplyBody is the highest type, so byte 5 is refused; a type added above it must move this
    // bound.
    if (type > static_cast<unsigned char>(FrameType::ReplyBody)) return std::nullopt;
    // The body is a view into `bytes`, valid only as long as that buffer.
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

std::string encodeReply(const model::ReplyBody& reply) {
    return encodeFrame(FrameType::ReplyBody, reply.SerializeAsString());
}

std::string pingFrame() { return encodeFrame(FrameType::Ping, {}); }

}  // namespace lumo::push
