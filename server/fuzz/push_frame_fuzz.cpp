// Push frames as a client may send them: the type byte, then a SentBody.
#include <cstddef>
#include <cstdint>

#include <google/protobuf/stubs/logging.h>

#include "push/frame.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Invalid UTF-8 in string fields is logged by the library; the log would drown the run.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto frame = lumo::push::parseFrame(bytes);
    if (!frame) return 0;
    lumo::push::model::SentBody body;
    if (!body.ParseFromArray(frame->body.data(), static_cast<int>(frame->body.size()))) return 0;
    // What the gateway reads of a bind.
    for (const auto& [key, value] : body.data()) (void)(key.size() + value.size());
    lumo::push::model::ReplyBody reply;
    reply.set_key(body.key());
    auto encoded = lumo::push::encodeReply(reply);
    auto again = lumo::push::parseFrame(encoded);
    if (!again || again->type != lumo::push::FrameType::ReplyBody) __builtin_trap();
    return 0;
}
