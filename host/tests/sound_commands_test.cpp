/*
 * Tests the sound commands from page request to player: the embedded MP3 is written to the cache
 * directory and the path of that copy is handed to the platform. The fixture points the fake's
 * cacheDir at a directory of its own, where the copy can be read, damaged or blocked. The
 * parameterised tests run once for the message sound, which plays once, and once for the call
 * sound, which loops. The fake keeps a record of each started sound with a playing flag, which
 * shows when one is stopped or replaced.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_support.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SoundCase {
    const char* command;
    const char* name;
    bool loop;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SoundCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.command; }

class SoundCommands : public ::testing::TestWithParam<SoundCase> {
protected:
    SoundCommands() {
        // The name of a parameterised test ends in its parameter, as in ".../message". The slash
        // would split the path into nested directories, so it is replaced.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / ("lumo-sound-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Has to be set before a test body sends its first sound command.
        host.fake.cacheDir = dir.string();
    }
    ~SoundCommands() override { fs::remove_all(dir); }

    fs::path copyOf(const char* name) const { return dir / (std::string("zuno-im-") + name + ".mp3"); }
    static std::string embedded(const char* name) {
        return readFile(fs::path(LUMO_FIXTURE_UI_DIR) / "assets/sounds" / (std::string(name) + ".mp3"));
    }

    testing::HostFixture host;
    fs::path dir;
};

TEST_P(SoundCommands, PlaysAPrivateCopyWrittenOnceAndRewrittenWhenDamaged) {
    const auto [command, name, loop] = GetParam();
    const auto bytes = embedded(name);
    ASSERT_FALSE(bytes.empty());

    EXPECT_EQ(host.resolved("main", command), Json());
    EXPECT_EQ(readFile(copyOf(name)), bytes);
    ASSERT_EQ(host.fake.sounds.size(), 1u);
    EXPECT_EQ(host.fake.sounds[0].path, copyOf(name).string());
    EXPECT_EQ(host.fake.sounds[0].loop, loop);
    EXPECT_TRUE(*host.fake.sounds[0].playing);

    // A sound copy that is intact is left alone; the running sound gives way to the new one.
    struct stat before {};
    // The file's identity before the second play. A copy replaced by a new file would get another
    // inode, and one rewritten in place a new modification time, so both are compared.
    ASSERT_EQ(::stat(copyOf(name).c_str(), &before), 0);
    host.resolved("main", command);
    struct stat after {};
    ASSERT_EQ(::stat(copyOf(name).c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(std::pair(before.st_mtim.tv_sec, before.st_mtim.tv_nsec),
              std::pair(after.st_mtim.tv_sec, after.st_mtim.tv_nsec));
    // The second play adds a record instead of reusing the first, whose flag has to drop.
    ASSERT_EQ(host.fake.sounds.size(), 2u);
    EXPECT_FALSE(*host.fake.sounds[0].playing);
    EXPECT_TRUE(*host.fake.sounds[1].playing);

    // A damaged copy is never played as it is.
    std::ofstream(copyOf(name), std::ios::binary | std::ios::trunc) << "ID3 broken";
    // The file exists under the right name but its content is wrong, so a mere existence check
    // would not be enough to trigger the rewrite.
    host.resolved("main", command);
    EXPECT_EQ(readFile(copyOf(name)), bytes);
    // No temporary file from the writing may be left beside the copy.
    for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().extension(), ".mp3") << entry.path();
}

TEST_P(SoundCommands, WithoutANativePlayerRejectsWithTheWebViewTextAndKeepsTheCopy) {
    host.fake.soundOn = false;
    const Json reply = host.invoke("main", GetParam().command);
    EXPECT_EQ(reply.value("ok", true), false);
    EXPECT_EQ(reply.value("error", ""), "当前平台使用 WebView 音频播放");
    // The copy is written before the player is tried, so it is there although the command failed.
    EXPECT_EQ(readFile(copyOf(GetParam().name)), embedded(GetParam().name));
}

TEST_P(SoundCommands, AnUnwritableDirectoryRejectsWithTheReason) {
    // A path that is a regular file fails with the system's own reason, while an empty path means
    // there is no cache directory and has a text of its own.
    const struct {
        std::string cacheDir;
        std::string error;
    } cases[] = {
        {(dir / "plain-file").string(), "写入临时音频失败：Not a directory"},
        {"", "写入临时音频失败：没有可用的缓存目录"},
    };
    std::ofstream(dir / "plain-file") << "x";
    for (const auto& c : cases) {
        host.fake.cacheDir = c.cacheDir;
        const Json reply = host.invoke("main", GetParam().command);
        EXPECT_EQ(reply.value("ok", true), false);
        EXPECT_EQ(reply.value("error", ""), c.error);
    }
    // A failed write ends the command before anything is played.
    EXPECT_TRUE(host.fake.sounds.empty());
}

// The last argument turns the sound's name into the test's suffix, so names must be unique and
// free of characters that GoogleTest does not allow there.
INSTANTIATE_TEST_SUITE_P(Sounds, SoundCommands,
                         ::testing::Values(SoundCase{"play_message_sound", "message", false},
                                           SoundCase{"play_call_sound", "call", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StopCallSound, StopsWhatPlaysAndAnswersNullWhenNothingDoes) {
    testing::HostFixture host;
    // This test does not use the fixture above, so it makes and removes its own directory, kept
    // apart from other processes by the process id.
    const auto dir = fs::temp_directory_path() / ("lumo-sound-stop-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    host.fake.cacheDir = dir.string();

    // Nothing has been played yet, and stopping still succeeds with null. The same holds for the
    // repeated stop at the end.
    EXPECT_EQ(host.resolved("main", "stop_call_sound"), Json());
    host.resolved("main", "play_call_sound");
    ASSERT_EQ(host.fake.sounds.size(), 1u);
    EXPECT_EQ(host.resolved("main", "stop_call_sound"), Json());
    EXPECT_FALSE(*host.fake.sounds[0].playing);
    EXPECT_EQ(host.resolved("main", "stop_call_sound"), Json());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lumo
