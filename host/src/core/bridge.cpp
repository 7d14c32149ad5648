/*
 * Takes JSON messages from pages, runs the named command and sends back one JSON reply, and pushes
 * events and channel messages the other way. handle() drops messages without the right nonce, then
 * looks the command up: Sync handlers run in place on the window thread, Async ones on the
 * executor with their reply posted back. Everything pushed to a single page passes through
 * deliver(), which moves to the window thread when needed.
 */
#include "core/bridge.hpp"

#include <array>
#include <random>

#include "core/page_scripts.hpp"

namespace lumo {

std::string resolvedReply(const Json& value) { return Json{{"ok", true}, {"value", value}}.dump(); }

// Error texts may come from an exception's what() and need not be valid UTF-8. A plain dump()
// would throw on such bytes; the replace handler writes a substitute character instead.
std::string rejectedReply(std::string_view text) {
    return Json{{"ok", false}, {"error", std::string(text)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string makeNonce() {
    std::random_device device;
    std::array<unsigned, 4> words{};
    for (auto& w : words) w = device();
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned w : words) {
        // Takes the highest four bits first and keeps leading zeros: 0x0A2B3C4D gives "0a2b3c4d".
        // Each word yields eight digits, so the nonce has 32 characters.
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(w >> shift) & 0xF]);
    }
    return out;
}

Bridge::Bridge(platform::Platform& platform, CommandTable& commands, Executor& executor, std::string nonce,
               std::optional<std::string> apiBase, Observer observer)
    : platform_(platform),
      commands_(commands),
      executor_(executor),
      nonce_(std::move(nonce)),
      apiBase_(std::move(apiBase)),
      observer_(std::move(observer)) {}

std::string Bridge::pageScript(const std::string& label) const {
    return bridgeScript(platform_.pageTransport(), label, nonce_, apiBase_) + openerClickScript();
}

namespace {

// Turns whatever a handler throws into error text, so no exception reaches the event loop or a
// worker thread. The null returned after a failure is only a placeholder; callers look at error
// first.
Json run(const Command& command, const Call& call, std::string& error) {
    try {
        return command.handler(call);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "未知错误";
    }
    return nullptr;
}

}  // namespace

void Bridge::handle(platform::PageMessage message) {
    // Parsing with exceptions off yields a discarded value for malformed text, which is not an
    // object. The object test has to come first below, since value() throws on other types.
    Json body = Json::parse(message.body, nullptr, false);
    if (!body.is_object() || body.value("nonce", std::string()) != nonce_) return;
    if (!body.contains("cmd") || !body["cmd"].is_string()) return;

    const std::string name = body["cmd"].get<std::string>();
    if (observer_.onCommand) observer_.onCommand(message.windowLabel, name);
    const Command* command = commands_.find(name);
    if (command == nullptr) {
        message.reply(rejectedReply("未知命令：" + name));
        return;
    }
    Json args = body.contains("args") && body["args"].is_object() ? body["args"] : Json::object();
    const std::string label = message.windowLabel;
    if (command->kind == CommandKind::Sync) {
        // One answer, now or later: a later answer after a failure is dropped.
        auto reply = std::make_shared<std::function<void(std::string)>>(std::move(message.reply));
        // The reply function is taken out and cleared before it is called, so a second answer,
        // even one made during the send, finds it empty and does nothing. The shared pointer lets
        // all copies of this lambda see that state.
        const auto answer = [reply](std::string wire) {
            if (!*reply) return;
            auto send = std::move(*reply);
            *reply = nullptr;
            send(std::move(wire));
        };
        Call call(
            label, std::move(args), [this, label](std::int64_t id, Json payload) { sendToChannel(label, id, payload); },
            [answer] {
                return LaterReply([answer](const Json& value) { answer(resolvedReply(value)); },
                                  [answer](const std::string& text) { answer(rejectedReply(text)); });
            });
        std::string error;
        Json result = run(*command, call, error);
        // A thrown error wins even when the handler had already taken a LaterReply: the page is
        // rejected now and the later answer is dropped. Without an error, a call that answers
        // later sends nothing here.
        if (!error.empty()) {
            answer(rejectedReply(error));
        } else if (!call.answersLater()) {
            answer(resolvedReply(result));
        }
        return;
    }
    // No later-reply factory is passed, so an Async handler that calls later() gets a
    // std::logic_error, which run() turns into a rejection.
    Call call(label, std::move(args),
              [this, label](std::int64_t id, Json payload) { sendToChannel(label, id, payload); });
    // The raw command pointer stays valid on the worker because map nodes do not move when other
    // commands are added. The table must outlive the executor's work.
    executor_.submit([this, command, call = std::move(call), reply = std::move(message.reply)]() mutable {
        std::string error;
        Json result = run(*command, call, error);
        std::string answer = error.empty() ? resolvedReply(result) : rejectedReply(error);
        platform_.post([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
    });
}

void Bridge::deliver(const std::string& label, std::string json) {
    if (platform_.isWindowThread()) {
        platform_.postToPage(label, json);
        return;
    }
    platform_.post([this, label, json = std::move(json)] { platform_.postToPage(label, json); });
}

void Bridge::sendEvent(const std::string& label, std::string_view event, const Json& payload) {
    deliver(label, Json{{"kind", "event"}, {"event", event}, {"payload", payload}}.dump());
}

void Bridge::sendToChannel(const std::string& label, std::int64_t channelId, const Json& message) {
    deliver(label, Json{{"kind", "channel"}, {"id", channelId}, {"payload", message}}.dump());
}

void Bridge::broadcast(std::string_view event, const Json& payload) {
    std::string json = Json{{"kind", "event"}, {"event", event}, {"payload", payload}}.dump();
    // The JSON is built once on the calling thread, but the window list is read only when this
    // runs on the window thread, so a window opened in between is included.
    auto toAll = [this, json = std::move(json)] {
        for (const auto& window : platform_.windows()) platform_.postToPage(window.label, json);
    };
    if (platform_.isWindowThread()) {
        toAll();
    } else {
        platform_.post(std::move(toAll));
    }
}

void Bridge::registerCommands(CommandTable& commands) {
    commands.add("event|emit", CommandKind::Sync, [this](const Call& call) -> Json {
        const auto event = call.arg<std::string>("event");
        if (event.empty()) throw Rejection("参数错误：event 为空");
        // A missing payload and an explicit null both reach the pages as null. The broadcast goes
        // to every window the platform lists, with no exception for the sender's.
        const Json payload = call.optionalArg<Json>("payload").value_or(nullptr);
        if (observer_.onEmit) observer_.onEmit(event, payload);
        broadcast(event, payload);
        return nullptr;
    });
}

}  // namespace lumo
