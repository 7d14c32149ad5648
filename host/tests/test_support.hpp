#pragma once
// Shared helpers: an App on the fake platform with every module registered, and a page
// that talks to it the way the injected script does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>

#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "platform/fake/fake_platform.hpp"

namespace lumo::testing {

// What the host remembers of the start before: its page ended in the main window, at the sign-in
// window, or there was none (a first start).
enum class LastStart { EndedInMain, EndedAtSignIn, None };

struct HostFixture {
    platform::FakePlatform fake;
    Trace trace;
    std::filesystem::path dataDir = std::filesystem::temp_directory_path() / ("lumo-host-data-" + makeNonce());
    std::unique_ptr<App> app;

    // EndedInMain, the default, is the start most tests begin from: the hidden "main" opens alone and
    // its page loads.
    explicit HostFixture(LastStart last = LastStart::EndedInMain) {
        std::filesystem::create_directories(dataDir);
        fake.dataDir = dataDir.string();
        if (last != LastStart::None) {
            std::ofstream(dataDir / "start.json") << Json{{"endsAtSignIn", last == LastStart::EndedAtSignIn}}.dump();
        }
        app = std::make_unique<App>(fake, createContext(embeddedAssets()), trace);
        registerAllModules(*app);
        app->start();
        if (last == LastStart::EndedInMain) fake.emit({platform::WindowEventKind::PageLoaded, "main"});
    }
    ~HostFixture() {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    // The nonce the page script of a window carries (the last string literal of the bridge call).
    std::string nonce() {
        const std::string script = app->bridge().pageScript("main");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(script, m, std::regex(R"re("main", "([0-9a-f]+)", )re")));
        return m[1];
    }

    // Invokes a command from the page of `label` and pumps the window thread until it is answered.
    Json invoke(const std::string& label, const std::string& cmd, Json args = Json::object()) {
        std::optional<std::string> reply;
        fake.sendFromPage(label, Json{{"nonce", nonce()}, {"cmd", cmd}, {"args", args}}.dump(),
                          [&](std::string r) { reply = std::move(r); });
        EXPECT_TRUE(fake.runUntil([&] { return reply.has_value(); })) << cmd << " was not answered";
        return reply ? Json::parse(*reply) : Json();
    }

    Json resolved(const std::string& label, const std::string& cmd, Json args = Json::object()) {
        Json r = invoke(label, cmd, std::move(args));
        EXPECT_EQ(r.value("ok", false), true) << cmd << ": " << r.dump();
        return r.value("value", Json());
    }
};

}  // namespace lumo::testing
