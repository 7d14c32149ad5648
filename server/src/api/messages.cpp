/*
 * Registers the HTTP routes that send, forward, revoke, look up and acknowledge chat messages and
 * report them as read. A send is rate-limited, checked and read into a Draft, then goes under the
 * sender's lock to sendToPeer or sendToGroup, which build one message and its push records under a
 * single id. History pages are made from stored messages through historyView, while the offline
 * routes read the inbox of one device and drop records once the client confirms them. The sender
 * locks and the OfflineMarks outlive the registration and are shared between handlers.
 */
#include <map>
#include <mutex>
#include <set>

#include "api/context.hpp"
#include "api/input.hpp"
#include "api/relations.hpp"
#include "api/views.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"
#include "util/striped_mutex.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// 300000 ms, measured from the timestamp the server gave the message, not from a client clock.
constexpr std::int64_t kRevokeWindowMs = 5 * 60 * 1000;
// Serves both as the row limit given to the store and as the test in historyPage for whether older
// rows may follow, so the two must stay equal.
constexpr int kHistoryPage = 20;
// Also bounds how many waiting ids "/message/lookup/recent" leaves out of its history.
constexpr int kOfflineBatch = 2000;
constexpr int kRecentConversations = 30;
constexpr const char* kRevokedText = "撤回了一条消息";

// Formats a client may send; readDraft refuses a number missing here even when it lies below its
// bound of 100.
const std::set<int> kFormats = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 18};

// A message body that passed readDraft but has no id, time or target yet; forwarding copies it
// once per target.
struct Draft {
    std::string content;
    int format = 0;
    // Text of a JSON object, "{}" at the least once readDraft has filled it, because
    // withAuthorName parses it again.
    std::string title;
};

// Without a title key the message starts with an empty title.
Draft readDraft(const json& body, const char* titleKey) {
    Draft d;
    d.content = stringField(body, "content");
    if (d.content.empty()) throw BadInput("消息内容不能为空");
    // The limit counts bytes, not characters: 65536 bytes hold 21845 Chinese characters of three
    // bytes each.
    if (d.content.size() > kMaxMessageBytes || !validUtf8(d.content)) throw BadInput("消息内容过长或含有无效字符");
    auto formatText = stringField(body, "format", false);
    // A missing format and "0" both become 0 here without going through parseId.
    auto format = formatText.empty() || formatText == "0" ? std::optional<store::Id>(0) : parseId(formatText);
    // The bound of 100 is tested before the cast, so a number too big for int cannot be cut down
    // to a permitted format.
    if (!format || *format > 100 || !kFormats.count(static_cast<int>(*format))) throw BadInput("不支持的消息格式");
    d.format = static_cast<int>(*format);
    // The title is rebuilt from parsed JSON, so what gets stored is always well-formed text; a
    // null titleKey ignores whatever title the client sent.
    auto title = titleKey == nullptr ? json::object() : json::parse(jsonTextField(body, titleKey));
    if (auto age = body.find("age"); age != body.end() && !age->is_null()) {
        // The age may come as a number or as decimal text; dump() turns the number into text for
        // parseId. A value parseId refuses is dropped without failing the send.
        auto seconds = parseId(age->is_string() ? age->get<std::string>() : age->dump());
        if (seconds) title["age"] = *seconds;
    }
    // Measured after the age is added, so the limit applies to the text that is really passed on.
    d.title = title.dump();
    // Kept once per recipient, so it is bounded like the content.
    if (d.title.size() > kMaxMessageBytes) throw BadInput("消息附加信息过长");
    return d;
}

// The author's name comes from the sender's own record, never from the client.
std::string withAuthorName(const std::string& title, const std::optional<std::string>& name) {
    // A name the client put into the title is overwritten, or erased when none is given:
    // {"age":5,"name":"x"} without a name becomes {"age":5}.
    auto t = json::parse(title);
    if (name) t["name"] = *name;
    else t.erase("name");
    return t.dump();
}

// A user's display name in a group: the group alias first.
std::string memberName(Context& ctx, store::Id groupId, const store::User& user) {
    // Falls back to the account name both for an empty alias and for a user who is not a member.
    auto m = ctx.store.member(groupId, user.id);
    return m && !m->alias.empty() ? m->alias : user.name;
}

// The sender's other devices get `copy` live and, when closed, from their
// offline list; the sending device gets neither. A session not yet bound to a
// device cannot be told apart from the others, so its copies stay live only.
void deliverWithOwnCopy(Context& ctx, const Call& call, const store::ChatMessage& m,
                        std::vector<store::InboxEntry> entries, const store::PushRecord& copy) {
    const auto& device = call.session.deviceId;
    // The third field names the sending device, which this inbox entry must pass over.
    if (!device.empty()) entries.push_back({call.uid(), copy, device});
    // Comes before the live-only copy, so that if storing throws, the sender's other devices are
    // not shown a message that was never delivered.
    ctx.notifier.deliverMessage(m, entries);
    if (device.empty()) ctx.notifier.sendLive(call.uid(), copy);
}

// What a send answers with; for a repeated request it holds the id and time of the first message,
// so both answers agree.
struct Sent {
    store::Id id;
    std::int64_t timestamp;
};

// The client's id of the record being sent (`uuid`): a repeat of a request
// whose answer was lost gets the first answer instead of a second message.
std::string clientIdOf(const json& body) {
    // Without a uuid the id is empty, which switches the detection of repeats off for this
    // request. The limit of 64 counts bytes.
    auto id = stringField(body, "uuid", false);
    if (id.size() > 64 || !validUtf8(id)) throw BadInput("消息标识无效");
    return id;
}

// One key per delivery, so a forward to several targets repeats only what is missing.
std::string clientKey(const std::string& clientId, const std::string& action, store::Id target) {
    // For client id "a1" and target 7 the key is "a1/", the action, then "/7". The action keeps a
    // user and a group with the same number apart.
    return clientId.empty() ? std::string() : clientId + "/" + action + "/" + std::to_string(target);
}

// Finds the message already sent under this key. The caller's uid is part of the look-up, so equal
// uuids from two users do not meet, and an empty key never counts as a repeat.
std::optional<Sent> sentBefore(Context& ctx, const Call& call, const std::string& key) {
    if (key.empty()) return std::nullopt;
    auto m = ctx.store.messageByClientKey(call.uid(), key);
    if (!m) return std::nullopt;
    return Sent{m->id, m->timestamp};
}

// Expects checkPeer to have passed and the sender's lock to be held until it returns: the key is
// looked up at the top but handed over with the message only in deliverWithOwnCopy.
Sent sendToPeer(Context& ctx, const Call& call, store::Id peer, const Draft& d, const std::string& clientId) {
    auto key = clientKey(clientId, push::action::kChat, peer);
    if (auto first = sentBefore(ctx, call, key)) return *first;
    store::ChatMessage m{.id = ctx.store.nextId(),
                         .author = call.uid(),
                         .target = peer,
                         .group = false,
                         .action = push::action::kChat,
                         .format = d.format,
                         .content = d.content,
                         .title = withAuthorName(d.title, std::nullopt),
                         .timestamp = util::nowMs(),
                         .clientKey = key};
    // The record shares the message's id. "/message/lookup/recent" relies on this when it compares
    // inbox ids with message ids.
    store::PushRecord record{.id = m.id,
                             .action = push::action::kChat,
                             .content = m.content,
                             .sender = std::to_string(call.uid()),
                             .receiver = std::to_string(peer),
                             .title = m.title,
                             .format = std::to_string(m.format),
                             .timestamp = m.timestamp};
    // The copy keeps the caller as sender and the peer as receiver; the different action tells the
    // caller's devices that it is their own message.
    auto copy = record;
    copy.action = push::action::kOwnChatCopy;
    copy.extra = std::to_string(peer);
    deliverWithOwnCopy(ctx, call, m, {{peer, record}}, copy);
    return {m.id, m.timestamp};
}

// Needs checkGroupPost first and the sender's lock held, as sendToPeer does. The member's name is
// written into the title at send time, so a later change of alias does not alter messages already
// sent.
Sent sendToGroup(Context& ctx, const Call& call, store::Id groupId, const Draft& d, const std::string& clientId) {
    auto key = clientKey(clientId, push::action::kGroupChat, groupId);
    if (auto first = sentBefore(ctx, call, key)) return *first;
    store::ChatMessage m{.id = ctx.store.nextId(),
                         .author = call.uid(),
                         .target = groupId,
                         .group = true,
                         .action = push::action::kGroupChat,
                         .format = d.format,
                         .content = d.content,
                         .title = withAuthorName(d.title, memberName(ctx, groupId, call.user)),
                         .timestamp = util::nowMs(),
                         .clientKey = key};
    // Group records carry the group as sender and the author in extra, the reverse of what the
    // field name suggests; historyView fills them the same way.
    store::PushRecord base{.id = m.id,
                           .action = push::action::kGroupChat,
                           .content = m.content,
                           .sender = std::to_string(groupId),
                           .extra = std::to_string(call.uid()),
                           .title = m.title,
                           .format = std::to_string(m.format),
                           .timestamp = m.timestamp};
    std::vector<store::InboxEntry> entries;
    for (const auto& member : ctx.store.members(groupId)) {
        // The author is left out here because the own copy below covers the author's other
        // devices; an entry here would give them the message twice.
        if (member.userId == call.uid()) continue;
        auto record = base;
        record.receiver = std::to_string(member.userId);
        entries.push_back({member.userId, record});
    }
    auto copy = base;
    copy.action = push::action::kOwnGroupCopy;
    copy.receiver = std::to_string(call.uid());
    deliverWithOwnCopy(ctx, call, m, std::move(entries), copy);
    return {m.id, m.timestamp};
}

// Counts `n` sends of the caller against `counter`, or refuses them all.
void checkRate(guard::WindowCounter& counter, const Call& call, int n) {
    // A result of zero lets the call through; otherwise it is the wait in milliseconds, which
    // retryText rounds up.
    if (auto wait = counter.hit(std::to_string(call.uid()), util::nowMs(), n))
        throw BadInput("发送过于频繁，" + retryText(wait));
}

// Throws unless the caller may write to this user. A missing and a disabled account get the same
// text, so the answer does not tell them apart.
void checkPeer(Context& ctx, const Call& call, store::Id peer) {
    auto user = ctx.store.userById(peer);
    if (!user || user->disabled) throw BadInput("用户不存在");
    if (!canMessage(ctx.store, call.uid(), peer)) throw BadInput("对方不是你的好友，无法发送消息");
}

// Throws unless the caller may post in the group: membership is required of everybody, and in
// state 1 the owner alone may still post.
void checkGroupPost(Context& ctx, const Call& call, store::Id groupId) {
    auto group = ctx.store.group(groupId);
    if (!group) throw BadInput("群组不存在");
    if (!ctx.store.member(groupId, call.uid())) throw BadInput("你不是该群成员，无法发送消息");
    if (group->state == 1 && group->ownerId != call.uid()) throw BadInput("群主已开启全员禁言");
}

constexpr std::size_t kMaxAcknowledgedAtOnce = 1000;

// Reads ids from an array, from comma-separated text or from a single integer. Pieces that parseId
// refuses are skipped, repeats are kept, and null or an object gives an empty list.
std::vector<store::Id> idList(const json& value) {
    std::vector<store::Id> out;
    auto add = [&](const std::string& text) {
        if (auto id = parseId(text)) out.push_back(*id);
    };
    if (value.is_array()) {
        for (const auto& v : value) add(v.is_string() ? v.get<std::string>() : v.dump());
    } else if (value.is_string()) {
        std::string text = value.get<std::string>();
        std::size_t start = 0;
        // The bound includes the size itself: for "5," the second round starts at 2, where substr
        // still yields an empty piece, and the loop then ends because no comma follows.
        while (start <= text.size()) {
            auto comma = text.find(',', start);
            add(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else if (value.is_number_integer()) {
        add(value.dump());
    }
    // Counts the ids kept, not the pieces read; exactly 1000 still pass.
    if (out.size() > 1000) throw BadInput("一次最多处理1000条消息");
    return out;
}

// Shapes a stored message like the push record its viewer would have received. A revoked message
// keeps its id, author and time, but its content is replaced and its format set to 0, so the
// withdrawn text does not leave the server through history.
json historyView(const store::ChatMessage& m, store::Id viewer) {
    store::PushRecord r{.id = m.id,
                        .action = m.action,
                        .content = m.revoked ? kRevokedText : m.content,
                        .sender = std::to_string(m.group ? m.target : m.author),
                        .receiver = std::to_string(m.group ? viewer : m.target),
                        .extra = std::to_string(m.author),
                        .title = m.title,
                        .format = std::to_string(m.revoked ? 0 : m.format),
                        .timestamp = m.timestamp};
    auto view = pushView(r);
    view["createTime"] = m.timestamp;
    view["revoked"] = m.revoked ? 1 : 0;
    return view;
}

// The total is not known, so the page count only hints whether to ask again: 7 rows answer 1 page,
// 20 rows answer 2. A history of exactly 20 rows therefore also answers 2, and the next look-up
// comes back empty.
Envelope historyPage(const std::vector<store::ChatMessage>& rows, store::Id viewer) {
    json data = json::array();
    for (const auto& m : rows) data.push_back(historyView(m, viewer));
    auto answer = ok(data);
    auto count = static_cast<std::int64_t>(rows.size());
    answer.page = Page{count, count < kHistoryPage ? 1 : 2, 1, kHistoryPage};
    return answer;
}

// The device whose offline list is read: the session's, or the one the client
// names before its push channel bound the session.
std::string offlineDevice(const Call& call) {
    // The bound device wins over the query, so a client cannot name another one once its session
    // is bound. A name over 128 bytes counts as none.
    if (!call.session.deviceId.empty()) return call.session.deviceId;
    auto named = call.request.queryValue("deviceId");
    return named.size() <= 128 ? named : std::string{};
}

// Reads an optional id from the query. Empty text, "0" and the words "null" and "undefined" give
// 0, meaning no cursor; other text must pass idParam, which throws BadInput.
store::Id cursor(const http::Request& r, std::string_view name = "fromId") {
    auto text = r.queryValue(name);
    if (text.empty() || text == "null" || text == "undefined" || text == "0") return 0;
    return idParam(text, name);
}

// The ids each session's last offline look-up handed out, so that its
// "/message/receive/all" drops exactly what that session was given: never an
// event that arrived later, nor one that another session of the same user
// looked up in between.
class OfflineMarks {
public:
    // Replaces the list of an earlier look-up by the same session instead of adding to it.
    void set(const std::string& session, std::vector<store::Id> ids) {
        std::lock_guard lock(mutex_);
        given_[session] = std::move(ids);
    }
    // Hands the list over and forgets it, so a second call without a new look-up gets an empty
    // list.
    std::vector<store::Id> take(const std::string& session) {
        std::lock_guard lock(mutex_);
        auto it = given_.find(session);
        if (it == given_.end()) return {};
        auto ids = std::move(it->second);
        given_.erase(it);
        return ids;
    }

private:
    // Handlers for different requests may run at the same time, so both methods lock before
    // touching the map.
    std::mutex mutex_;
    // Keyed by the session's token hash and held in memory only; when an entry is missing, nothing
    // is acknowledged and the records stay in the inbox.
    std::map<std::string, std::vector<store::Id>> given_;
};

}  // namespace

void registerMessageRoutes(Routes& routes) {
    // Handlers keep this by reference, so the context must outlive the routes.
    Context& ctx = routes.context();
    // Writes and look-ups of messages wait on the store: they run on its workers.
    constexpr auto kStore = http::Router::Work::Store;
    // Repeats of one sender's request must not both miss the key and send twice.
    auto senders = std::make_shared<util::StripedMutex>();

    routes.authed(verb::post, "/message", kStore, [&ctx, senders](Call& call) {
        // Comes before the body is read, so a malformed request uses up a send too. A repeated
        // uuid also counts and must pass the checks again before it gets the first answer.
        checkRate(ctx.guards.sends, call, 1);
        auto body = call.body();
        auto peer = idField(body, "uid");
        checkPeer(ctx, call, peer);
        auto draft = readDraft(body, "title");
        auto clientId = clientIdOf(body);
        // Taken after the checks, to keep it short, and held until the handler returns. The group
        // and forward handlers use the same locks, so one sender's deliveries run one after
        // another.
        auto lock = senders->lock(call.uid());
        auto sent = sendToPeer(ctx, call, peer, draft, clientId);
        auto answer = ok(sent.id);
        answer.timestamp = sent.timestamp;
        return answer;
    });

    routes.authed(verb::post, "/message/group", kStore, [&ctx, senders](Call& call) {
        checkRate(ctx.guards.sends, call, 1);
        auto body = call.body();
        auto groupId = idField(body, "groupId");
        // Runs outside the lock and before the content is read, so a non-member is refused
        // whatever the message holds.
        checkGroupPost(ctx, call, groupId);
        auto draft = readDraft(body, "title");
        auto clientId = clientIdOf(body);
        auto lock = senders->lock(call.uid());
        auto sent = sendToGroup(ctx, call, groupId, draft, clientId);
        auto answer = ok(sent.id);
        answer.timestamp = sent.timestamp;
        return answer;
    });

    routes.authed(verb::post, "/message/forward", kStore, [&ctx, senders](Call& call) {
        auto body = call.body();
        auto clientId = clientIdOf(body);
        // "extra" names the forwarded record's author; the copies carry no title of their own.
        auto draft = readDraft(body, nullptr);
        auto targets = body.find("receiver");
        if (targets == body.end() || !targets->is_array() || targets->empty()) return fail(kRefused, "请选择转发对象");
        auto most = ctx.guards.limits.forwardReceivers;
        // Must precede the rate checks: it keeps the number of targets small enough for the cast
        // to int and for a sensible count of sends.
        if (targets->size() > static_cast<std::size_t>(most))
            return fail(kRefused, "一次最多转发给" + std::to_string(most) + "个对象");
        checkRate(ctx.guards.forwards, call, 1);
        // A forward to 5 targets costs one forward and five sends. If the sends are refused, the
        // forward has already been counted.
        checkRate(ctx.guards.sends, call, static_cast<int>(targets->size()));
        // Each target owns its draft, because the age in the title can differ between targets.
        struct Target {
            std::string action;
            store::Id id;
            Draft draft;
        };
        std::vector<Target> checked;
        // Every target is checked before anything is sent.
        for (const auto& t : *targets) {
            if (!t.is_object()) return fail(kRefused, "转发对象格式错误");
            auto action = stringField(t, "action");
            auto id = idField(t, "id");
            // A fresh copy per target; changing the shared draft would carry one target's age over
            // to the next.
            auto d = draft;
            if (auto age = t.find("age"); age != t.end() && !age->is_null()) {
                auto seconds = parseId(age->is_string() ? age->get<std::string>() : age->dump());
                if (seconds) {
                    auto title = json::parse(d.title);
                    // Replaces the age that readDraft may have taken from the request body;
                    // without one of its own, the target keeps that value.
                    title["age"] = *seconds;
                    d.title = title.dump();
                }
            }
            // The checks throw while the last branch returns, but either way the request ends
            // before the first send.
            if (action == push::action::kChat) checkPeer(ctx, call, id);
            else if (action == push::action::kGroupChat) checkGroupPost(ctx, call, id);
            else return fail(kRefused, "转发对象格式错误");
            checked.push_back({action, id, std::move(d)});
        }
        json data = json::array();
        auto lock = senders->lock(call.uid());
        // When a target is listed twice and a uuid is given, the second pass finds the first one's
        // key and answers with the same mid; without a uuid it is sent twice.
        for (const auto& t : checked) {
            auto sent = t.action == push::action::kChat ? sendToPeer(ctx, call, t.id, t.draft, clientId)
                                                        : sendToGroup(ctx, call, t.id, t.draft, clientId);
            data.push_back({{"id", t.id}, {"action", t.action}, {"mid", sent.id}, {"timestamp", sent.timestamp}});
        }
        return ok(data);
    });

    routes.authed(verb::delete_, "/message/revoke/{id}", kStore, [&ctx](Call& call) {
        auto id = idParam(call.request.params.at("id"), "id");
        auto m = ctx.store.message(id);
        // A foreign message gets the same answer as a missing one, so ids cannot be probed.
        // Messages with the robot action cannot be revoked either.
        if (!m || m->author != call.uid() || m->action == push::action::kRobotChat) return fail(kRefused, "消息不存在");
        auto action = call.request.queryValue("action");
        // The action must be the group one exactly when the message went to a group. For a message
        // to a peer, a missing action passes too.
        if ((action == push::action::kGroupChat) != m->group) return fail(kRefused, "消息不存在");
        if (m->revoked) return fail(kRefused, "消息已撤回");
        // A message exactly 300000 ms old can still be revoked; one millisecond later it is
        // refused.
        if (util::nowMs() - m->timestamp > kRevokeWindowMs) return fail(kRefused, "消息发送超过5分钟，无法撤回");
        // Done before the notices, so a client that reloads its history on receiving one already
        // finds the message revoked.
        ctx.store.markRevoked(id);
        auto idText = std::to_string(id);
        if (m->group) {
            // The id of the revoked message travels in content, since the notice is an event of
            // its own with its own id.
            store::PushRecord record{.action = push::action::kGroupRecall,
                                     .content = idText,
                                     .sender = std::to_string(m->target),
                                     .extra = std::to_string(call.uid())};
            for (const auto& member : ctx.store.members(m->target)) {
                auto r = record;
                r.receiver = std::to_string(member.userId);
                if (member.userId == call.uid()) {
                    // This copy goes out through sendLive directly, so it is given an id and a
                    // time here.
                    r.id = ctx.store.nextId();
                    r.timestamp = util::nowMs();
                    ctx.notifier.sendLive(call.uid(), r, call.session.deviceId);
                } else {
                    ctx.notifier.notify(member.userId, r);
                }
            }
        } else {
            store::PushRecord record{.action = push::action::kRecall,
                                     .content = idText,
                                     .sender = std::to_string(call.uid()),
                                     .receiver = std::to_string(m->target)};
            // The record goes in without id or time; the one notify returns is reused for the
            // caller's other devices, so both sides see the same event.
            auto sent = ctx.notifier.notify(m->target, record);
            ctx.notifier.sendLive(call.uid(), sent, call.session.deviceId);
        }
        return ok();
    });

    routes.authed(verb::post, "/message/typing", [&ctx](Call& call) {
        auto peer = idParam(call.request.queryValue("uid"), "uid");
        if (!canMessage(ctx.store, call.uid(), peer)) return fail(kRefused, "对方不是你的好友");
        // The one notify call in these routes that asks for transient delivery, as a typing hint
        // has no use once it is late.
        ctx.notifier.notify(
            peer,
            {.action = push::action::kTyping, .sender = std::to_string(call.uid()), .receiver = std::to_string(peer)},
            {.transient = true});
        return ok();
    });

    routes.authed(verb::post, "/message/read", kStore, [&ctx](Call& call) {
        auto body = call.body();
        auto peer = idField(body, "uid");
        std::vector<store::Id> read;
        // A missing list counts as empty, and ids that fail the test below are skipped silently:
        // the answer is ok even if no receipt goes out.
        for (auto id : idList(body.value("idList", json::array()))) {
            auto m = ctx.store.message(id);
            // Only receipts for messages the peer sent to me.
            if (m && !m->group && m->author == peer && m->target == call.uid()) read.push_back(id);
        }
        // One notice carries the whole list, for example "3,4", instead of one per message; an
        // empty list sends none.
        if (!read.empty())
            ctx.notifier.notify(peer, {.action = push::action::kRead,
                                       .content = joinIds(read),
                                       .sender = std::to_string(call.uid()),
                                       .receiver = std::to_string(peer)});
        return ok();
    });

    routes.authed(verb::post, "/message/read/group", kStore, [&ctx](Call& call) {
        auto body = call.body();
        auto groupId = idField(body, "groupId");
        if (!ctx.store.member(groupId, call.uid())) return fail(kRefused, "你不是该群成员");
        auto content = body.value("content", json::object());
        // The map from author to ids may arrive as an object or as its JSON text; both are brought
        // to an object before the loop.
        if (content.is_string()) content = parseObject(content.get<std::string>());
        if (!content.is_object()) return fail(kRefused, "参数错误：content");
        for (const auto& [senderText, ids] : content.items()) {
            auto author = parseId(senderText);
            // Skips keys that are no id, and the caller's own, since nobody needs a receipt for
            // reading their own message.
            if (!author || *author == call.uid()) continue;
            std::vector<store::Id> read;
            // The limit of 1000 ids applies to each author's list, not to the request as a whole.
            for (auto id : idList(ids)) {
                auto m = ctx.store.message(id);
                // The ids come from the client, so each is matched against the stored group and
                // author; otherwise an author could get receipts for messages of others or of
                // another group.
                if (m && m->group && m->target == groupId && m->author == *author &&
                    m->action == push::action::kGroupChat)
                    read.push_back(id);
            }
            if (!read.empty())
                ctx.notifier.notify(*author, {.action = push::action::kGroupRead,
                                              .content = joinIds(read),
                                              .sender = std::to_string(groupId),
                                              .receiver = std::to_string(*author),
                                              .extra = std::to_string(call.uid())});
        }
        return ok();
    });

    routes.authed(verb::get, "/message/lookup/p2p", kStore, [&ctx](Call& call) {
        auto peer = idParam(call.request.queryValue("id"), "id");
        // The caller's uid is always one side of the conversation, so a client can choose the peer
        // but not read between two other users.
        return historyPage(ctx.store.conversation(call.uid(), peer, cursor(call.request), kHistoryPage), call.uid());
    });

    routes.authed(verb::get, "/message/lookup/group", kStore, [&ctx](Call& call) {
        auto groupId = idParam(call.request.queryValue("id"), "id");
        // Membership is tested at the time of reading, so someone who has left the group no longer
        // gets its history.
        if (!ctx.store.member(groupId, call.uid())) return fail(kRefused, "你不是该群成员");
        return historyPage(ctx.store.groupHistory(groupId, cursor(call.request), kHistoryPage), call.uid());
    });

    // A sign-in: the recent conversations, each with its last page of history newer than
    // `afterId` (what the device already holds). Messages still in the device's offline list
    // are left to it, so they keep their unread state.
    routes.authed(verb::get, "/message/lookup/recent", kStore, [&ctx](Call& call) {
        auto afterId = cursor(call.request, "afterId");
        std::set<store::Id> waiting;
        // These are record ids, comparable with message ids because a chat record takes over the
        // id of its message.
        for (const auto& r : ctx.store.inbox(call.uid(), offlineDevice(call), kOfflineBatch)) waiting.insert(r.id);
        json data = json::array();
        for (const auto& last : ctx.store.recentConversations(call.uid(), kRecentConversations)) {
            // The other side of the conversation: for caller 3, a message from 3 to 8 and one from
            // 8 to 3 both give 8. For a group it is the group.
            auto id = last.group || last.author == call.uid() ? last.target : last.author;
            auto rows = last.group ? ctx.store.groupHistory(id, 0, kHistoryPage)
                                   : ctx.store.conversation(call.uid(), id, 0, kHistoryPage);
            json messages = json::array();
            // Filters a page already fetched, so fewer than 20 may remain: rows 95 to 114 with
            // afterId 100 leave 101 to 114, and one fewer if 114 is still waiting offline.
            for (const auto& m : rows)
                if (m.id > afterId && !waiting.count(m.id)) messages.push_back(historyView(m, call.uid()));
            // Conversations without news for this device are left out rather than sent with an
            // empty list.
            if (messages.empty()) continue;
            data.push_back({{"action", last.group ? push::action::kGroupChat : push::action::kChat},
                            {"id", id},
                            {"messageList", messages}});
        }
        return ok(data);
    });

    auto marks = std::make_shared<OfflineMarks>();
    routes.authed(verb::get, "/message/lookup/offline", kStore, [&ctx, marks](Call& call) {
        // Reading removes nothing: if the answer is lost, the next look-up gives the records again
        // until they are acknowledged.
        auto records = ctx.store.inbox(call.uid(), offlineDevice(call), kOfflineBatch);
        json data = json::array();
        std::vector<store::Id> given;
        for (const auto& r : records) {
            data.push_back(pushView(r));
            given.push_back(r.id);
        }
        // Stored under the token hash rather than the uid, so that two sessions of one user do not
        // overwrite each other's list.
        marks->set(call.tokenHash, std::move(given));
        return ok(data);
    });

    routes.authed(verb::post, "/message/receive/all", kStore, [&ctx, marks](Call& call) {
        // Without an earlier look-up in this session the list is empty and nothing is dropped.
        ctx.store.acknowledge(call.uid(), marks->take(call.tokenHash));
        return ok();
    });

    // A burst stored in one batch is acknowledged in one request: one per message costs the client
    // more than storing it. Only the caller's own inbox is touched, as with one id.
    routes.authed(verb::post, "/message/receive/batch", kStore, [&ctx](Call& call) {
        // Takes the forms idList knows, such as [5,6] or "5,6"; unreadable entries are skipped, so
        // the readable ones are still acknowledged.
        auto ids = idList(call.body().value("ids", json::array()));
        if (ids.size() > kMaxAcknowledgedAtOnce) throw BadInput("一次确认的消息过多");
        ctx.store.acknowledge(call.uid(), ids);
        return ok();
    });

    routes.authed(verb::post, "/message/receive/{id}", kStore, [&ctx](Call& call) {
        // Unlike the batch route, an unreadable id is refused here with BadInput instead of being
        // skipped.
        ctx.store.acknowledge(call.uid(), idParam(call.request.params.at("id"), "id"));
        return ok();
    });
}

}  // namespace lumo::api
