/*
 * Stores handlers by name and gives them typed access to a call's JSON arguments, whose keys are
 * the camelCase form of the names handlers ask for.
 */
#include "core/command_table.hpp"

#include <cctype>

namespace lumo {

std::string camelCase(std::string_view hostName) {
    std::string out;
    out.reserve(hostName.size());
    bool upper = false;
    for (char c : hostName) {
        if (c == '_') {
            // A leading underscore capitalises nothing: "_url" gives "url", while "manifest__url"
            // gives "manifestUrl".
            upper = !out.empty();
            continue;
        }
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper = false;
    }
    return out;
}

Channel Call::channel(std::string_view hostName) const {
    const std::string key = camelCase(hostName);
    auto it = args_.find(key);
    if (it == args_.end() || !it->is_object() || !it->contains("__channel") ||
        !(*it)["__channel"].is_number_integer()) {
        throw Rejection("参数错误：" + key + " 不是通道");
    }
    return Channel((*it)["__channel"].get<std::int64_t>(), channelSink_);
}

LaterReply Call::later() const {
    // The check comes before the flag is set, so a refused call still counts as unanswered. The
    // flag is shared between copies of the Call, which lets the bridge read it after the handler
    // returns.
    if (!later_) throw std::logic_error("this call cannot be answered later");
    *answersLater_ = true;
    return later_();
}

void CommandTable::add(std::string name, CommandKind kind, Handler handler) {
    auto [it, inserted] = commands_.emplace(std::move(name), Command{kind, std::move(handler)});
    if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace lumo
