#pragma once

// The signed form upload, streamed to disk as it arrives.

#include <memory>

#include "api/context.hpp"
#include "http/server.hpp"

namespace lumo::api {

// Reads a POST /upload body. The form's signature fields come before its file,
// so the signature is checked before a byte of the file is read; the file goes
// straight to a temporary object that appears only when the body is complete.
std::unique_ptr<http::BodySink> uploadSink(Context& ctx, const http::RequestHeader& header);

}  // namespace lumo::api
