#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.hpp"

namespace lumo {
namespace {

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window class and icon are taken when a window is realised, so they must be set before the first one.
TEST(AppIcon, IsNamedAfterThePackageWithTheLogoAsFallbackBeforeTheFirstWindow) {
    testing::HostFixture host;
    const auto& log = host.fake.log;
    const auto named = std::find(log.begin(), log.end(), "app-icon lumo-im");
    const auto created =
        std::find_if(log.begin(), log.end(), [](const std::string& op) { return op.starts_with("create "); });
    ASSERT_NE(named, log.end());
    ASSERT_NE(created, log.end());
    EXPECT_LT(named, created);
    const std::string logo = fileBytes(std::filesystem::path(LUMO_FIXTURE_UI_DIR) / "assets/logo.d6607b4f.png");
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(host.fake.appIconFallback, logo);
}

}  // namespace
}  // namespace lumo
