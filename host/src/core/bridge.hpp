#pragma once
// Carries commands from app pages to the command table and events back to the pages.

#include <functional>
#include <string>
#include <string_view>

#include "core/command_table.hpp"
#include "core/executor.hpp"
#include "platform/platform.hpp"

namespace lumo {

class Bridge {
 public:
  // `nonce` is baked into the app pages' script; messages without it are not ours.
  // `onEmit` observes every event a page emits (diagnostics).
  using EmitObserver = std::function<void(std::string_view event, const Json& payload)>;
  Bridge(platform::Platform& platform, CommandTable& commands, Executor& executor, std::string nonce,
         EmitObserver onEmit = {});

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
  EmitObserver onEmit_;
};

// Wire form of a command's outcome as the page script reads it.
std::string resolvedReply(const Json& value);
std::string rejectedReply(std::string_view text);

std::string makeNonce();

}  // namespace lumo
