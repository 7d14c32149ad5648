#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "push.pb.h"

namespace lumo::push {

namespace model = com::quorvix::plat::sdk::web::model;

// One binary WebSocket message: a type byte, then the body.
enum class FrameType : unsigned char { Pong = 0, Ping = 1, Message = 2, SentBody = 3, ReplyBody = 4 };

struct Frame {
    FrameType type;
    std::string_view body;
};

// nullopt for an empty message or an unknown type byte.
std::optional<Frame> parseFrame(std::string_view bytes);

std::string encodeFrame(FrameType type, std::string_view body);
std::string encodeMessage(const model::Message& message);

// A message encoded once for many receivers. Their frames differ only in
// `receiver`, which is appended after the other fields: a parser takes the
// fields of a message in any order.
class MessageTemplate {
public:
    // The message's own receiver, if any, is left out.
    explicit MessageTemplate(model::Message message);
    std::string frameFor(std::string_view receiver) const;

private:
    std::string base_;  // the whole frame without a receiver
};

std::string encodeReply(const model::ReplyBody& reply);
std::string pingFrame();

}  // namespace lumo::push
