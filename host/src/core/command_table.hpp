#pragma once
// The bridge command table: named commands with JSON arguments that resolve
// with a JSON value or reject with a plain text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumo {

using Json = nlohmann::json;

// Thrown by a handler to reject the call; what() is the text the page receives.
class Rejection : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "manifest_url" -> "manifestUrl": pages name arguments by the camelCase form of the host's names.
std::string camelCase(std::string_view hostName);

// Progress stream handed to a command by the page; send() is safe from any thread.
class Channel {
public:
    using Sink = std::function<void(std::int64_t id, Json message)>;
    Channel(std::int64_t id, Sink sink) : id_(id), sink_(std::move(sink)) {}
    void send(Json message) const { sink_(id_, std::move(message)); }
    std::int64_t id() const { return id_; }

private:
    std::int64_t id_;
    Sink sink_;
};

// The answer to a call, given later (once, on the window thread) by a command that waits for the platform.
class LaterReply {
public:
    LaterReply(std::function<void(const Json&)> resolve, std::function<void(const std::string&)> reject)
        : resolve_(std::move(resolve)), reject_(std::move(reject)) {}
    void resolve(const Json& value) const { resolve_(value); }
    void reject(const std::string& text) const { reject_(text); }

private:
    std::function<void(const Json&)> resolve_;
    std::function<void(const std::string&)> reject_;
};

class Call {
public:
    // `later` is how the caller lets a synchronous command answer after it returned (nothing: it cannot).
    Call(std::string windowLabel, Json args, Channel::Sink channelSink, std::function<LaterReply()> later = nullptr)
        : window_(std::move(windowLabel)),
          args_(std::move(args)),
          channelSink_(std::move(channelSink)),
          later_(std::move(later)) {}

    // Label of the window whose page made the call.
    const std::string& window() const { return window_; }

    template <typename T>
    T arg(std::string_view hostName) const {
        const std::string key = camelCase(hostName);
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) throw Rejection("参数错误：缺少 " + key);
        return convert<T>(*it, key);
    }

    template <typename T>
    std::optional<T> optionalArg(std::string_view hostName) const {
        const std::string key = camelCase(hostName);
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) return std::nullopt;
        return convert<T>(*it, key);
    }

    Channel channel(std::string_view hostName) const;
    // A synchronous command that answers later takes its reply here; what it then returns is ignored.
    // Throws std::logic_error where the call cannot be answered later.
    LaterReply later() const;
    bool answersLater() const { return *answersLater_; }

private:
    template <typename T>
    static T convert(const Json& value, const std::string& key) {
        try {
            return value.get<T>();
        } catch (const nlohmann::json::exception&) {
            throw Rejection("参数错误：" + key + " 类型不符");
        }
    }

    std::string window_;
    Json args_;
    Channel::Sink channelSink_;
    std::function<LaterReply()> later_;
    std::shared_ptr<bool> answersLater_ = std::make_shared<bool>(false);
};

using Handler = std::function<Json(const Call&)>;

enum class CommandKind {
    Sync,   // runs on the window thread
    Async,  // runs on the executor; its result returns to the window thread
};

struct Command {
    CommandKind kind;
    Handler handler;
};

class CommandTable {
public:
    // Registering a name twice is a programming error.
    void add(std::string name, CommandKind kind, Handler handler);
    const Command* find(std::string_view name) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace lumo
