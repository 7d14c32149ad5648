#pragma once

#include <filesystem>

#include "crypto/crypto.hpp"
#include "files/object_store.hpp"
#include "store/store.hpp"

namespace lumo::demo {

// Paths of the demo webhooks, served by this service (resolved against the public URL).
inline constexpr const char* kRobotWebhookPath = "/demo/robot/webhook";
std::string officialWebhookPath(const std::string& account);

// Fills an empty store with the demo accounts, relations, groups, organization,
// official accounts, sticker packs, a little history and a signed update.
void seed(store::Store& store, files::ObjectStore& objects, const crypto::PasswordHasher& passwords,
          const std::filesystem::path& updateDir, const crypto::SigningKey& updateKey);

}  // namespace lumo::demo
