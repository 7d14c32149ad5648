#pragma once

// The operator interface, mounted only with --admin-token.
#include <optional>

#include "api/context.hpp"

namespace lumo::api {

// The 403 answer when the request does not carry the admin token.
std::optional<http::StringResponse> refuseWithoutAdminToken(Context& ctx, const http::Request& r);

// Changes to an organization, each pushed to all of its members.
void registerAdminOrganizationRoutes(Routes& routes);
// Robots added to a group, each pushed to its members.
void registerAdminGroupRoutes(Routes& routes);
// Official accounts created, and messages posted to their followers.
void registerAdminOfficialRoutes(Routes& routes);

}  // namespace lumo::api
