/*
 * Tests ensurePrivateDir on real directories: it returns the lumo-im directory below the given
 * base, makes missing parents and sets mode 0700. Each test works in its own root, which is
 * emptied before and removed after. Anything already in place that is not a real directory of this
 * user must raise PlatformError. One case changes a directory's owner, so the suite needs the
 * rights of root.
 */
#include "platform/gtk/private_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/platform.hpp"

namespace lumo::platform {
namespace {

namespace fs = std::filesystem;

class PrivateDir : public ::testing::Test {
protected:
    PrivateDir() {
        root = fs::temp_directory_path() / ("lumo-private-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~PrivateDir() override { fs::remove_all(root); }

    static unsigned modeOf(const fs::path& path) {
        // lstat describes a link itself instead of its target. The mask keeps the setuid, setgid
        // and sticky bits too, so a stray one would fail the comparison.
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    fs::path root;
};

TEST_F(PrivateDir, IsMadeWithItsParentsOrTightenedToThisUserOnly) {
    const auto fresh = root / "runtime" / "nested";
    EXPECT_EQ(ensurePrivateDir(fresh.string()), (fresh / "lumo-im").string());
    EXPECT_EQ(modeOf(fresh / "lumo-im"), 0700u);

    // An existing directory of this user is kept and its 0755 tightened to 0700.
    const auto loose = root / "loose";
    fs::create_directories(loose / "lumo-im");
    fs::permissions(loose / "lumo-im", fs::perms(0755));
    EXPECT_EQ(ensurePrivateDir(loose.string()), (loose / "lumo-im").string());
    EXPECT_EQ(modeOf(loose / "lumo-im"), 0700u);
}

TEST_F(PrivateDir, RefusesWhatIsNotThisUsersOwnDirectory) {
    const struct {
        const char* what;
        std::function<void(const fs::path& dir)> plant;
    } cases[] = {
        {"a link to another directory",
         [&](const fs::path& dir) {
             fs::create_directories(root / "elsewhere");
             fs::permissions(root / "elsewhere", fs::perms(0755));
             // The target belongs to this user, so the link itself must be the reason for refusal.
             // Its 0755 mode is the tell-tale: code that followed the link would turn it into
             // 0700, which is checked after the loop.
             fs::create_directory_symlink(root / "elsewhere", dir);
         }},
        {"a plain file", [](const fs::path& dir) { std::ofstream(dir) << "x"; }},
        {"another user's directory",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             // A group of -1 leaves the group as it is, so just the owner differs.
             ASSERT_EQ(::chown(dir.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0) << "needs to run as root";
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto base = root / ("case" + std::to_string(n++));
        fs::create_directories(base);
        c.plant(base / "lumo-im");
        EXPECT_THROW(ensurePrivateDir(base.string()), PlatformError) << c.what;
    }
    EXPECT_EQ(modeOf(root / "elsewhere"), 0755u) << "the link's target was changed";
    // case1 is the plain-file entry of the table, so this line depends on the order of the cases:
    // its lumo-im is a file and cannot have children.
    EXPECT_THROW(ensurePrivateDir((root / "case1" / "lumo-im" / "below").string()), PlatformError)
        << "a file as a parent";
    // A relative base is refused, not resolved against the working directory.
    EXPECT_THROW(ensurePrivateDir("relative/dir"), PlatformError);
}

}  // namespace
}  // namespace lumo::platform
