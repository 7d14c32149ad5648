/*
 * Plays the outside service behind a demo robot and demo official accounts, so both features can
 * be tried without a real webhook. The robot route checks a stored group message, claims its id so
 * it is answered once, then builds one reply and delivers it to every group member. The official
 * account route only computes an answer and returns it to the caller. Both reduce incoming HTML to
 * short plain text and escape it again before echoing it.
 */
#include <mutex>
#include <regex>
#include <set>

#include "api/context.hpp"
#include "api/demo_webhooks.hpp"
#include "api/input.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Ten minutes, 600000 ms, measured from the stored message's timestamp; an older message is
// refused.
constexpr std::int64_t kRobotAnswerWindowMs = 10 * 60 * 1000;

// Strips tags, decodes four entities and cuts to maxChars characters. Ampersands are decoded last,
// so "&amp;lt;" ends as the text "&lt;" and not as "<". The result may contain "<" or "&" again,
// so callers pass it through escapeHtml.
std::string plainText(const std::string& html, std::size_t maxChars) {
    static const std::regex tags("<[^>]*>");
    auto text = std::regex_replace(html, tags, "");
    for (const auto& [entity, plain] :
         {std::pair{"&nbsp;", " "}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
        for (std::size_t p; (p = text.find(entity)) != std::string::npos;)
            text.replace(p, std::string(entity).size(), plain);
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and aren't counted. The loop stops
        // at the first byte of the character beyond the limit, so none is cut in half: with a
        // limit of 2, "你好吗" keeps 6 of its 9 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > maxChars) break;
        out.push_back(text[i]);
    }
    return out;
}

// One pass over the input, so the "&" of an entity just written isn't escaped again. Bytes of
// multi-byte characters pass through unchanged.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The title is expected to hold JSON. Parsing without exceptions makes ordinary text a discarded
// value, which isn't an object and so counts as no mention. Ids match as number or text:
// {"robotAt":[12]} and {"robotAt":["12"]} both address robot 12.
bool mentionsRobot(const std::string& title, store::Id robotId) {
    auto t = json::parse(title, nullptr, false);
    if (!t.is_object() || !t.contains("robotAt") || !t["robotAt"].is_array()) return false;
    for (const auto& v : t["robotAt"])
        if ((v.is_number_integer() && v.get<store::Id>() == robotId) ||
            (v.is_string() && v.get<std::string>() == std::to_string(robotId)))
            return true;
    return false;
}

}  // namespace

json demoOfficialReply(const std::string& action, const std::string& content) {
    if (action == "menu") {
        if (content == "news")
            return {{"format", 6},
                    {"title", "Lumo IM+ 3.3.0 发布"},
                    {"image", "/file/zuno-emoticon-logo/1"},
                    {"content", "消息收发更快，体验更流畅。"},
                    {"link", "https://example.com/lumo/news/3.3.0"}};
        // In these nested braces a list of key and value pairs becomes a JSON object, while
        // "items", a list of such objects, becomes an array.
        if (content == "list")
            return {{"format", 7},
                    {"banner",
                     {{"title", "本周精选"},
                      {"image", "/file/zuno-emoticon-logo/1"},
                      {"link", "https://example.com/lumo/weekly"}}},
                    {"items",
                     {{{"title", "如何使用群机器人"},
                       {"image", "/file/zuno-emoticon-logo/2"},
                       {"link", "https://example.com/lumo/robot"}},
                      {{"title", "阅后即焚怎么用"},
                       {"image", "/file/zuno-emoticon-logo/2"},
                       {"link", "https://example.com/lumo/burn"}}}}};
        if (content == "hello") return {{"format", 0}, {"content", "你好！很高兴为你服务。"}};
        return {{"format", 0}, {"content", "暂不支持该菜单"}};
    }
    // Any action but "menu" lands here. The text is cut before it is escaped, so the limit counts
    // visible characters and can't split an entity: "<b>hi</b>" gives "收到：hi".
    return {{"format", 0}, {"content", "收到：" + escapeHtml(plainText(content, 500))}};
}

void registerDemoWebhookRoutes(Routes& routes) {
    Context& ctx = routes.context();

    // The demo robot answers a group message that addressed it, once.
    auto answered = std::make_shared<std::pair<std::mutex, std::set<store::Id>>>();
    // The handler shares ownership of the mutex and set, which keeps them alive after registration
    // returns. The pointer is also needed because a std::function must be copyable and a mutex
    // isn't.
    routes.open(verb::post, "/demo/robot/webhook", [&ctx, answered](http::Request& r) {
        auto body = parseObject(r.raw.body());
        auto robot = ctx.store.robotByUuid(stringField(body, "uuid"));
        if (!robot) return fail(kNotFound, "机器人不存在");
        auto messageId = idField(body, "messageId");
        auto m = ctx.store.message(messageId);
        // The empty test must stay first, as the others read the message. They require a recent,
        // unrevoked group chat message in this robot's own group whose title mentions it.
        if (!m || !m->group || m->target != robot->groupId || m->action != push::action::kGroupChat || m->revoked ||
            util::nowMs() - m->timestamp > kRobotAnswerWindowMs || !mentionsRobot(m->title, robot->id))
            return fail(kRefused, "消息不存在或未@机器人");
        {
            // The lock covers only the claim. insert reports false for an id already present, so
            // of two simultaneous requests one goes on and the other gets a plain success without
            // a reply id. The id stays claimed even if a later step throws.
            std::lock_guard lock(answered->first);
            if (!answered->second.insert(messageId).second) return ok();
        }
        auto author = ctx.store.userById(m->author);
        auto text = "你好，" + escapeHtml(author ? author->name : std::string("朋友")) + "！我是" +
                    escapeHtml(robot->name) + "，收到你的消息：" +
                    escapeHtml(plainText(stringField(body, "content", false), 200));
        store::ChatMessage reply{.id = ctx.store.nextId(),
                                 .author = robot->id,
                                 .target = robot->groupId,
                                 .group = true,
                                 .action = push::action::kRobotChat,
                                 .format = 0,
                                 .content = text,
                                 .title = json{{"name", robot->name}}.dump(),
                                 .timestamp = util::nowMs()};
        std::vector<store::InboxEntry> entries;
        // Every member gets an entry, including the author of the question, and all entries share
        // the reply's id.
        for (const auto& member : ctx.store.members(robot->groupId))
            entries.push_back({member.userId,
                               {.id = reply.id,
                                .action = push::action::kRobotChat,
                                .content = reply.content,
                                .sender = std::to_string(robot->groupId),
                                .receiver = std::to_string(member.userId),
                                .extra = std::to_string(robot->id),
                                .title = reply.title,
                                .format = "0",
                                .timestamp = reply.timestamp}});
        ctx.notifier.deliverMessage(reply, entries);
        return ok(reply.id);
    });

    // The account in the path isn't read, so all accounts answer alike. An empty action counts as
    // "text".
    routes.open(verb::post, "/demo/micro/{account}/webhook", [](http::Request& r) {
        auto body = parseObject(r.raw.body());
        auto action = stringField(body, "action", false);
        return ok(demoOfficialReply(action.empty() ? "text" : action, stringField(body, "content", false)));
    });
}

}  // namespace lumo::api
