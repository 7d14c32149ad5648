#pragma once
// Carries commands from app pages to the command table and events back to the pages.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_table.hpp"
#include "core/executor.hpp"
#include "platform/platform.hpp"

namespace lumo {

class Bridge {
public:
    // Diagnostics: every command a page calls and every event a page emits.
    struct Observer {
        std::function<void(const std::string& label, std::string_view command)> onCommand;
        std::function<void(std::string_view event, const Json& payload)> onEmit;
    };
    // `nonce` is baked into the app pages' script; messages without it are not ours.
    // `apiBase` is handed to the pages (see bridgeScript).
    Bridge(platform::Platform& platform, CommandTable& commands, Executor& executor, std::string nonce,
           std::optional<std::string> apiBase = {}, Observer observer = {});

    // Script for the top frame of an app page living in window `label`.
    std::string pageScript(const std::string& label) const;

    // Window thread. Answers exactly once, on the window thread, unless the message is ignored.
    void handle(platform::PageMessage message);

    // Safe from any thread.
    void broadcast(std::string_view event, const Json& payload);
    void sendEvent(const std::string& label, std::string_view event, const Json& payload);
    void sendToChannel(const std::string& label, std::int64_t channelId, const Json& message);

    // "event|emit": pages talk to each other through the host.
    void registerCommands(CommandTable& commands);

private:
    void deliver(const std::string& label, std::string json);

    platform::Platform& platform_;
    CommandTable& commands_;
    Executor& executor_;
    std::string nonce_;
    std::optional<std::string> apiBase_;
    Observer observer_;
};

// Wire form of a command's outcome as the page script reads it.
std::string resolvedReply(const Json& value);
std::string rejectedReply(std::string_view text);

std::string makeNonce();

}  // namespace lumo
