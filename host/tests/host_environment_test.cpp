/*
 * Checks the settings read from environment variables and how they reach a page.
 * readHostEnvironment takes its lookup as a function, so readFrom can serve it from a map and
 * leave the process environment alone. The settings then travel in Context through App into the
 * page script, with the service origin as an argument and the test script at the end. A value that
 * cannot be used throws instead of being dropped.
 */
#include "core/host_environment.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "test_support.hpp"

namespace lumo {
namespace {

HostEnvironment readFrom(const std::map<std::string, std::string>& vars) {
    return readHostEnvironment([&](const char* name) -> const char* {
        auto it = vars.find(name);
        // A null pointer means unset, as with getenv. Otherwise the pointer leads into vars, which
        // outlives the call.
        return it == vars.end() ? nullptr : it->second.c_str();
    });
}

TEST(HostEnvironment, NothingSetMeansBuiltInServiceAndNoTestScript) {
    // A variable that is set but empty counts as not set.
    const auto env = readFrom({{"LUMO_API_BASE", ""}});
    EXPECT_FALSE(env.apiBase.has_value());
    EXPECT_EQ(env.testScript, "");
}

TEST(HostEnvironment, ApiBaseMustBeAnHttpOrigin) {
    // One trailing slash is removed, so the result is a bare origin.
    const std::pair<const char*, const char*> accepted[] = {
        {"http://127.0.0.1:18610", "http://127.0.0.1:18610"},
        {"https://im.example.com/", "https://im.example.com"},
    };
    for (const auto& [in, out] : accepted) EXPECT_EQ(readFrom({{"LUMO_API_BASE", in}}).apiBase, out) << in;
    // Refused are a missing or foreign scheme, an empty host, a path, user information and a
    // query.
    for (const char* refused : {"127.0.0.1:8610", "ftp://host", "http://", "http://host/api", "http://u@host",
                                "javascript:alert(1)", "http://host?x=1"}) {
        EXPECT_THROW(readFrom({{"LUMO_API_BASE", refused}}), std::runtime_error) << refused;
    }
}

TEST(HostEnvironment, TestScriptIsReadFromItsFile) {
    const auto path = std::filesystem::temp_directory_path() / ("lumo-test-script-" + makeNonce() + ".js");
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read back.
    std::ofstream(path) << "window.__probe = 1;\n";
    EXPECT_EQ(readFrom({{"LUMO_HOST_TEST_SCRIPT", path.string()}}).testScript, "window.__probe = 1;\n");
    std::filesystem::remove(path);
    // The same path after removal: a named file that cannot be read is an error, not an empty
    // script.
    EXPECT_THROW(readFrom({{"LUMO_HOST_TEST_SCRIPT", path.string()}}), std::runtime_error);
}

TEST(HostEnvironment, PagesGetTheServiceOriginAndTheTestScriptOnlyWhenSet) {
    platform::FakePlatform fake;
    Trace trace;
    Context context = createContext(embeddedAssets());
    // The first App lives just inside this lambda, so it is gone before the context changes and a
    // second App takes over the same fake.
    const std::string plain = [&] {
        App app(fake, context, trace);
        return app.bridge().pageScript("main");
    }();
    EXPECT_NE(plain.find(R"(, null);)"), std::string::npos);
    EXPECT_EQ(plain.find("__probe"), std::string::npos);

    context.environment = {.apiBase = "http://127.0.0.1:18610", .testScript = "window.__probe = 1;"};
    App app(fake, context, trace);
    app.start();
    // Taken through the platform's hook this time, not straight from the bridge.
    const std::string script = fake.hooks().appPageScript("main");
    EXPECT_NE(script.find(R"(, "http://127.0.0.1:18610");)"), std::string::npos);
    EXPECT_TRUE(script.ends_with("window.__probe = 1;"));
}

}  // namespace
}  // namespace lumo
