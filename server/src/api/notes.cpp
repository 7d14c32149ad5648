// Note routes: each user keeps, lists and removes only their own notes. A note owns
// copies of the chat files it names, so it outlives the message and its sender.

#include <map>

#include "api/context.hpp"
#include "api/input.hpp"
#include "crypto/crypto.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

constexpr std::string_view kChatSpace = "zuno-chat-space";
// The content fields of pictures, videos, places and files that name chat-space objects.
constexpr const char* kFileFields[] = {"image", "thumb", "video", "file"};

std::string copyKey(store::Id owner, const std::string& original) {
    auto dot = original.rfind('.');
    auto extension = dot == std::string::npos ? std::string{} : original.substr(dot);
    if (extension.size() > 16) extension.clear();
    return "note" + std::to_string(owner) + "-" + crypto::randomHex(8) + extension;
}

// The content with each named chat file replaced by the owner's own copy.
std::string withOwnCopies(Context& ctx, store::Id owner, const std::string& content) {
    auto body = parseJson(content);
    if (body.is_discarded() || !body.is_object()) return content;
    std::map<std::string, std::string> copies;
    for (const char* field : kFileFields) {
        auto it = body.find(field);
        if (it == body.end() || !it->is_string()) continue;
        auto original = it->get<std::string>();
        auto known = copies.find(original);
        if (known == copies.end()) {
            auto key = copyKey(owner, original);
            if (!ctx.objects.copy(kChatSpace, original, key)) continue;
            auto meta = ctx.store.object(std::string(kChatSpace), original);
            ctx.store.saveObject(
                {std::string(kChatSpace), key, owner, meta ? meta->size : 0, meta ? meta->contentType : std::string{}});
            known = copies.emplace(original, key).first;
        }
        *it = known->second;
    }
    return body.dump();
}

json noteView(const store::Note& n) {
    return {{"id", n.id},
            {"format", std::to_string(n.format)},
            {"content", n.content},
            {"extra", n.extra},
            {"timestamp", n.timestamp}};
}

}  // namespace

void registerNoteRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::get, "/note/list", [&ctx](Call& call) {
        json data = json::array();
        for (const auto& note : ctx.store.notes(call.uid())) data.push_back(noteView(note));
        return ok(data);
    });

    routes.authed(verb::post, "/note/copy", [&ctx](Call& call) {
        auto body = call.body();
        auto content = stringField(body, "content");
        if (content.empty()) throw BadInput("收藏内容不能为空");
        if (content.size() > kMaxMessageBytes || !validUtf8(content)) throw BadInput("收藏内容过长或含有无效字符");
        auto formatText = stringField(body, "format", false);
        auto format = formatText.empty() || formatText == "0" ? std::optional<store::Id>(0) : parseId(formatText);
        if (!format || *format > 100) throw BadInput("参数错误：format");
        auto extra = jsonTextField(body, "extra");
        if (extra.size() > kMaxMessageBytes) throw BadInput("参数错误：extra");
        store::Note note{.owner = call.uid(),
                         .format = static_cast<int>(*format),
                         .content = *format == 0 ? content : withOwnCopies(ctx, call.uid(), content),
                         .extra = extra,
                         .timestamp = util::nowMs()};
        return ok(ctx.store.addNote(note));
    });

    routes.authed(verb::delete_, "/note/{id}", [&ctx](Call& call) {
        // Another user's note answers as a missing one. Its files stay: messages forwarded
        // from the note name them.
        if (!ctx.store.removeNote(call.uid(), idParam(call.request.params.at("id"), "id")))
            return fail(kNotFound, "收藏不存在或已删除");
        return ok();
    });
}

}  // namespace lumo::api
