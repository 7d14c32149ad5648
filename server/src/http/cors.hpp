#pragma once

#include "http/message.hpp"

namespace lumo::http {

// Tokens travel in a header, never in cookies, so any origin may call the API
// (the desktop host's pages come from its own scheme).
void addCorsHeaders(Response& response);

StringResponse preflight(const RawRequest& request);

}  // namespace lumo::http
