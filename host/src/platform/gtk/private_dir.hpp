#pragma once
// A directory only this user can use, for files the host writes and later reads back.

#include <string>

namespace lumo::platform {

// `base` + "/lumo-im", created (with any missing parents of `base`) when absent. It must be a real
// directory (no symbolic link) owned by this user; its mode becomes 0700. Throws PlatformError.
std::string ensurePrivateDir(const std::string& base);

}  // namespace lumo::platform
