// The windows of a start: which one opens first, and how the main page's finding settles them.

#include <filesystem>
#include <fstream>

#include "core/start/start_memory.hpp"
#include "test_support.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using platform::WindowEventKind;
using testing::HostFixture;
using testing::LastStart;

// Label and visibility of the windows the fake holds, in its own order. Tests compare the whole
// vector, so a missing, extra or reordered window fails as much as a wrong visibility.
std::vector<std::pair<std::string, bool>> shownState(const platform::FakePlatform& fake) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& w : fake.windows()) out.emplace_back(w.label, w.visible);
    return out;
}

std::vector<std::string> windowLog(const platform::FakePlatform& fake) {
    std::vector<std::string> out;
    for (const auto& entry : fake.log) {
        if (entry.starts_with("create ") || entry.starts_with("destroy ")) out.push_back(entry);
    }
    return out;
}

// What the next start will read.
std::optional<bool> rememberedAt(const fs::path& dir) {
    std::ifstream in(dir / "start.json");
    // A missing file is an answer of its own: nothing was kept, as before a first start. A file
    // that exists must hold a boolean, since parse, at and get throw otherwise and fail the test.
    if (!in) return std::nullopt;
    return Json::parse(in).at("endsAtSignIn").get<bool>();
}

void PrintTo(LastStart last, std::ostream* os) { *os << (last == LastStart::None ? "None" : "EndedAtSignIn"); }

// A first start and one after a start that ended at the sign-in window open the same way.
class SignInFirst : public ::testing::TestWithParam<LastStart> {};

TEST_P(SignInFirst, OpensTheShownSignInWindowThenTheHiddenMainWindowAndTheTray) {
    // The fixture has already started the app when its constructor returns. For these two values
    // it sends no PageLoaded, so the checks, the tray's included, see the state before any page
    // has loaded.
    HostFixture host(GetParam());
    EXPECT_EQ(windowLog(host.fake), (std::vector<std::string>{"create main_login", "create main"}));
    // Focused as it opens: nothing needs to look for it later and show it again.
    EXPECT_TRUE(host.fake.windows().front().focused);
    EXPECT_EQ(shownState(host.fake),
              (std::vector<std::pair<std::string, bool>>{{"main_login", true}, {"main", false}}));
    EXPECT_TRUE(host.fake.tray.has_value());

    // As the UI asks for it (SIGN_IN_WINDOW over the UI's window defaults).
    const auto& o = host.fake.options("main_login");
    EXPECT_EQ(std::tie(o.title, o.url, o.width, o.height),
              std::make_tuple("登录 - Lumo IM+", "lumo://app/login", 400, 620));
    EXPECT_TRUE(o.alwaysOnTop && o.center);
    EXPECT_FALSE(o.resizable || o.decorations || o.fileDropEnabled || o.minWidth || o.minHeight);
    EXPECT_EQ(host.fake.options("main").url, "lumo://app/index.html");
}

INSTANTIATE_TEST_SUITE_P(Starts, SignInFirst, ::testing::Values(LastStart::None, LastStart::EndedAtSignIn));

TEST(StartWindows, AfterAStartThatEndedInMainOnlyTheHiddenMainWindowOpensAndTheTrayWaitsForItsPage) {
    // Built by hand because HostFixture emits PageLoaded for a start that ended in main, which
    // would bring the tray before its absence could be checked.
    platform::FakePlatform fake;
    const fs::path dir = fs::temp_directory_path() / ("lumo-start-" + makeNonce());
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // app starts.
    std::ofstream(dir / "start.json") << R"({"endsAtSignIn":false})";
    fake.dataDir = dir.string();
    Trace trace;
    App app(fake, createContext(embeddedAssets()), trace);
    registerAllModules(app);
    app.start();
    EXPECT_EQ(shownState(fake), (std::vector<std::pair<std::string, bool>>{{"main", false}}));
    EXPECT_FALSE(fake.tray.has_value());
    fake.emit({WindowEventKind::PageLoaded, "main"});
    EXPECT_TRUE(fake.tray.has_value());
    fake.emit({WindowEventKind::PageLoaded, "main"});
    EXPECT_EQ(windowLog(fake), (std::vector<std::string>{"create main"}));
    fs::remove_all(dir);
}

TEST(StartWindows, WithoutADataDirectoryEveryStartIsAFirstStart) {
    platform::FakePlatform fake;
    Trace trace;
    App app(fake, createContext(embeddedAssets()), trace);
    registerAllModules(app);
    app.start();
    EXPECT_EQ(windowLog(fake), (std::vector<std::string>{"create main_login", "create main"}));
}

// One row: how the last start ended, what happens up to the report, and the state expected after
// it. `stands` is true only in rows where the page ends at sign-in and the start's own sign-in
// window is still open; in the others the main window stays and the reply is false.
struct Finding {
    const char* name;
    LastStart last;
    bool userClosedSignIn;  // before the main page reports
    bool endsAtSignIn;      // what the main page found
    bool stands;            // the reply
    std::vector<std::pair<std::string, bool>> windows;
    std::optional<bool> remembered;  // read by the next start; nothing: no file (a first start)
};

void PrintTo(const Finding& c, std::ostream* os) { *os << c.name; }

class StartPageFinding : public ::testing::TestWithParam<Finding> {};

TEST_P(StartPageFinding, SettlesTheWindowsAndIsRememberedForTheNextStart) {
    const auto& c = GetParam();
    HostFixture host(c.last);
    if (c.userClosedSignIn) host.fake.requestClose("main_login");
    EXPECT_EQ(host.resolved("main", "start|outcome", {{"endsAtSignIn", c.endsAtSignIn}}), c.stands);
    EXPECT_EQ(shownState(host.fake), c.windows);
    EXPECT_EQ(rememberedAt(host.dataDir), c.remembered);
}

// SignedInAfterAll, traced: start.json holds true, so both windows open; the main page reports
// false, main_login goes, main stays, still hidden, the reply is false and the file now holds
// false. FirstStartAtSignIn expects no file, because a finding of true is what a missing file
// already means and is not written.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPageFinding,
    ::testing::Values(
        // The sign-in window stands: the hidden main window retires.
        Finding{"FirstStartAtSignIn", LastStart::None, false, true, true, {{"main_login", true}}, std::nullopt},
        Finding{"AgainAtSignIn", LastStart::EndedAtSignIn, false, true, true, {{"main_login", true}}, true},
        // Wrongly remembered: the sign-in window goes, the main page shows its own window.
        Finding{"SignedInAfterAll", LastStart::EndedAtSignIn, false, false, false, {{"main", false}}, false},
        Finding{"FirstStartSignedIn", LastStart::None, false, false, false, {{"main", false}}, false},
        // The page asks for the sign-in window itself.
        Finding{"SignInWindowClosedMeanwhile", LastStart::EndedAtSignIn, true, true, false, {{"main", false}}, true},
        Finding{"AtSignInAfterAStartInMain", LastStart::EndedInMain, false, true, false, {{"main", false}}, true},
        Finding{"InMainAgain", LastStart::EndedInMain, false, false, false, {{"main", false}}, false}),
    [](const ::testing::TestParamInfo<Finding>& info) { return info.param.name; });

TEST(StartWindows, OnlyTheFirstFindingOfTheMainWindowSettlesTheStart) {
    HostFixture host(LastStart::EndedAtSignIn);
    // A finding sent by the sign-in page is refused and changes neither window. The fallback of
    // true makes a reply without `ok` fail the check as well.
    EXPECT_FALSE(host.invoke("main_login", "start|outcome", {{"endsAtSignIn", false}}).value("ok", true));
    EXPECT_EQ(shownState(host.fake).size(), 2u);
    // A main window that comes back later (tray) reports too: it changes the memory, not the windows.
    host.fake.requestClose("main_login");
    // With the sign-in window gone, even a finding of true is answered with false. The next call
    // turns the memory from true to false, so the last finding is what the next start reads.
    EXPECT_EQ(host.resolved("main", "start|outcome", {{"endsAtSignIn", true}}), false);
    EXPECT_EQ(host.resolved("main", "start|outcome", {{"endsAtSignIn", false}}), false);
    EXPECT_EQ(shownState(host.fake), (std::vector<std::pair<std::string, bool>>{{"main", false}}));
    EXPECT_EQ(rememberedAt(host.dataDir), false);
}

TEST(StartWindows, AMainWindowGoneBeforeItsFindingLeavesTheSignInWindowAlone) {
    HostFixture host(LastStart::EndedAtSignIn);
    host.fake.requestClose("main");
    platform::WindowOptions again = host.app->context().mainWindow;
    host.fake.createWindow(again);
    // The same finding takes the sign-in window away in SignedInAfterAll. Here it comes from a
    // later main window, so both windows stay.
    EXPECT_EQ(host.resolved("main", "start|outcome", {{"endsAtSignIn", false}}), false);
    EXPECT_EQ(shownState(host.fake),
              (std::vector<std::pair<std::string, bool>>{{"main_login", true}, {"main", false}}));
}

class StartMemoryFile : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("lumo-start-memory-" + makeNonce());
    // Initialised from `dir`, so it has to be declared after it. The fixture does not create the
    // lumo-im directory, which leaves that to remember().
    fs::path file = dir / "lumo-im" / "start.json";
    ~StartMemoryFile() override { fs::remove_all(dir); }
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

TEST_F(StartMemoryFile, AnythingButAKeptFindingReadsAsSignedOut) {
    // Only a JSON object with endsAtSignIn as a real boolean false reads as false. The string
    // "false", a bare array, broken or empty text and a missing key fall back to true, the answer
    // that opens the sign-in window.
    const std::pair<const char*, bool> cases[] = {
        {R"({"endsAtSignIn":false})", false},
        {R"({"endsAtSignIn":true})", true},
        {"", true},
        {R"({"endsAtSignIn":"false"})", true},
        {"{broken", true},
        {"[false]", true},
        {R"({"other":false})", true},
    };
    for (const auto& [text, expected] : cases) {
        write(text);
        EXPECT_EQ(StartMemory(file.string()).endsAtSignIn(), expected) << text;
    }
    fs::remove(file);
    EXPECT_TRUE(StartMemory(file.string()).endsAtSignIn());
}

TEST_F(StartMemoryFile, AChangedFindingIsWrittenAndReadByTheNextStartAndAnUnchangedOneIsNot) {
    StartMemory first(file.string());
    // The result says whether the finding holds for the next start, not whether anything was
    // written: here it is true and there is still no file.
    EXPECT_TRUE(first.remember(true));
    EXPECT_FALSE(fs::exists(file));  // nothing to keep: a first start reads the same
    EXPECT_TRUE(first.remember(false));
    EXPECT_FALSE(StartMemory(file.string()).endsAtSignIn());
    const auto written = fs::last_write_time(file);
    // This object finds false in the file, so remembering false again must leave the time stamp
    // alone.
    StartMemory second(file.string());
    EXPECT_TRUE(second.remember(false));
    EXPECT_EQ(fs::last_write_time(file), written);
    EXPECT_TRUE(second.remember(true));
    EXPECT_TRUE(StartMemory(file.string()).endsAtSignIn());
    // Only start.json may remain in the directory: a save must not leave any helper file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StartMemoryFile, AFindingThatCannotBeKeptIsReportedAndHarmsNothing) {
    fs::create_directories(dir);
    // A plain file under the directory's name makes creating start.json below it fail, whatever
    // permissions the test runs with.
    std::ofstream(dir / "lumo-im") << "a file where the directory should be";
    StartMemory memory(file.string());
    EXPECT_FALSE(memory.remember(false));
    EXPECT_TRUE(StartMemory(file.string()).endsAtSignIn());
    EXPECT_FALSE(StartMemory("").remember(false));
}

}  // namespace
}  // namespace lumo
