/*
 * Serves sign-up, sign-in and sign-out, the account data a client loads, and looking up or editing
 * profiles. Sign-up takes three calls: one stores a code request and returns its id, the next
 * exchanges that id for a code sent to the telephone, and the last consumes the code and creates
 * the user. Sign-up and sign-in both end in signedIn, which opens the session. The handlers share
 * the store and the rate limits in ctx.guards. Most refusals are returned as failed envelopes,
 * while malformed names throw BadInput.
 */
#include <algorithm>
#include <iostream>
#include <regex>

#include "api/context.hpp"
#include "api/input.hpp"
#include "api/relations.hpp"
#include "api/views.hpp"
#include "push/codes.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::verb;

// Widens to 64 bits before multiplying, so a large setting cannot overflow a narrower type; 300
// seconds become 300000.
std::int64_t codeLifetimeMs(const Context& ctx) { return std::int64_t{ctx.guards.limits.codeLifetimeSeconds} * 1000; }

// The whole string has to match: a plus sign and 6 to 15 digits. "+123456" passes, while "123456"
// and "+12345" do not.
bool validTelephone(const std::string& telephone) {
    static const std::regex pattern(R"(\+[0-9]{6,15})");
    return std::regex_match(telephone, pattern);
}

// Exactly 32 lower-case hex digits; upper case is refused. Registration hashes this digest again
// before storing it.
bool validPasswordDigest(const std::string& digest) {
    static const std::regex pattern("[0-9a-f]{32}");
    return std::regex_match(digest, pattern);
}

// Trims white space at both ends, then throws BadInput for a name that is empty, is not valid
// UTF-8 or is longer than 32 as utf8Length counts it. The cast to unsigned char is needed because
// isspace is undefined for negative values. Callers must store the returned name, not the raw one.
std::string checkedName(const std::string& raw) {
    auto name = raw;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.erase(name.begin());
    // Tested after trimming, so a name made of spaces alone counts as empty.
    if (name.empty()) throw BadInput("昵称不能为空");
    if (!validUtf8(name) || utf8Length(name) > 32) throw BadInput("昵称不能超过32个字");
    return name;
}

// The raw token goes to the client alone; the session is stored under its hash. user.id must
// already be set, since both the session and the view use it.
Envelope signedIn(Context& ctx, const store::User& user) {
    auto token = crypto::randomHex(32);
    ctx.store.createSession(crypto::tokenHash(token), user.id);
    auto answer = ok(userView(user, true));
    answer.token = token;
    return answer;
}

// Each contact gets a record of its own, with the changed user as sender and that contact as
// receiver. Callers save the change first, so a client that reacts by reloading finds the new
// value.
void notifyContacts(Context& ctx, store::Id userId, const std::string& action, const std::string& content) {
    for (auto contact : contactsOf(ctx.store, userId))
        ctx.notifier.notify(contact, {.action = action,
                                      .content = content,
                                      .sender = std::to_string(userId),
                                      .receiver = std::to_string(contact)});
}

// Gives null for an id without a user, so callers must test for that before adding the result to a
// list. organizationId is present only for users who belong to an organization.
json relatedUser(store::Store& store, store::Id id, const std::string& alias) {
    auto user = store.userById(id);
    if (!user) return nullptr;
    auto view = userView(*user, true);
    view["alias"] = alias;
    if (auto org = store.organizationOf(id)) view["organizationId"] = org->id;
    return view;
}

// Sorts people into three lists without overlap: friends only, friends who are also colleagues,
// and colleagues only. With friends 2 and 3 and colleagues 3 and 4, friendList gets 2, bothList
// gets 3 and contactList gets 4.
json firstHalf(Context& ctx, store::Id me) {
    auto colleagues = colleaguesOf(ctx.store, me);
    json friendList = json::array(), bothList = json::array(), contactList = json::array();
    std::set<store::Id> friendIds;
    for (const auto& link : ctx.store.friends(me)) {
        friendIds.insert(link.friendId);
        auto view = relatedUser(ctx.store, link.friendId, link.alias);
        if (view.is_null()) continue;
        (colleagues.count(link.friendId) ? bothList : friendList).push_back(std::move(view));
    }
    // Friends were placed by the loop above, so they are skipped here. The remaining colleagues
    // have no friend link and get an empty alias.
    for (auto id : colleagues)
        if (!friendIds.count(id))
            if (auto view = relatedUser(ctx.store, id, ""); !view.is_null()) contactList.push_back(std::move(view));
    json groupList = json::array();
    for (const auto& group : ctx.store.groupsOf(me))
        groupList.push_back(groupView(ctx.store, group, ctx.options.publicUrl));
    return {{"friendList", friendList}, {"bothList", bothList}, {"contactList", contactList}, {"groupList", groupList}};
}

json secondHalf(Context& ctx, store::Id me) {
    json emoticonList = json::array();
    for (const auto& e : ctx.store.userEmoticons(me)) {
        auto view = emoticonView(e);
        // Set before the loop so that an emoticon without items still carries an empty array.
        view["itemList"] = json::array();
        for (const auto& item : ctx.store.emoticonItems(e.id)) view["itemList"].push_back(emoticonItemView(item));
        emoticonList.push_back(std::move(view));
    }
    json microServerList = json::array();
    for (const auto& a : ctx.store.subscriptions(me))
        microServerList.push_back(officialAccountView(ctx.store, a, ctx.options.publicUrl));
    // Stays null for a user without an organization, and the key is then left out of the answer
    // altogether.
    json organization = nullptr;
    if (auto org = ctx.store.organizationOf(me)) {
        json departments = json::array(), members = json::array();
        for (const auto& d : ctx.store.departments(org->id))
            departments.push_back({{"id", d.id},
                                   {"organizationId", d.organizationId},
                                   {"parentId", d.parentId},
                                   {"name", d.name},
                                   {"leaderUid", d.leaderUid}});
        for (const auto& m : ctx.store.departmentMembers(org->id)) {
            // A member whose user record is missing keeps its row, with an empty name.
            auto user = ctx.store.userById(m.uid);
            members.push_back({{"id", m.id},
                               {"departmentId", m.departmentId},
                               {"organizationId", m.organizationId},
                               {"uid", m.uid},
                               {"title", m.title},
                               {"name", user ? user->name : std::string{}}});
        }
        organization = {{"id", org->id}, {"name", org->name}, {"departmentList", departments}, {"memberList", members}};
    }
    json silent = json::array();
    for (const auto& s : ctx.store.silences(me)) silent.push_back({{"targetId", s.targetId}, {"type", s.type}});
    json blacked = json::array(), ignored = json::array();
    // Any rule type other than kMomentBlacked lands in the ignored list, so a new type would need
    // its own branch here.
    for (const auto& rule : ctx.store.momentRules(me))
        (rule.type == store::kMomentBlacked ? blacked : ignored).push_back(rule.targetId);
    json second = {{"emoticonList", emoticonList},
                   {"microServerList", microServerList},
                   {"silentNotificationList", silent},
                   {"momentBlackedList", blacked},
                   {"momentIgnoredList", ignored}};
    if (!organization.is_null()) second["organization"] = organization;
    return second;
}

}  // namespace

// The handlers keep a reference to the context, which must therefore outlive the routes.
void registerAccountRoutes(Routes& routes) {
    Context& ctx = routes.context();

    // hit counts this request and returns a non-zero wait once the limit is reached.
    // /user/id/{telephone} draws on the same per-address limit.
    routes.open(verb::get, "/code/register/{telephone}", [&ctx](http::Request& r) {
        if (auto wait = ctx.guards.lookups.hit(r.address, util::nowMs()))
            return fail(kRefused, "请求过于频繁，" + retryText(wait));
        auto telephone = r.params.at("telephone");
        if (!validTelephone(telephone)) return fail(kRefused, "手机号格式不正确");
        if (ctx.store.userByTelephone(telephone)) return fail(kRefused, "该手机号已注册");
        // The client hands this id back as the code parameter of /sms/send.
        auto requestId = crypto::randomHex(16);
        auto now = util::nowMs();
        ctx.store.saveCodeRequest(requestId, telephone, now, now + codeLifetimeMs(ctx));
        return ok(requestId);
    });

    routes.open(verb::get, "/sms/send", [&ctx](http::Request& r) {
        auto phone = r.queryValue("phone");
        // A number without a plus sign is taken as a +86 one: "123456" becomes "+86123456". The
        // limits and the store then see one form of the number.
        auto telephone = phone.starts_with("+") ? phone : "+86" + phone;
        if (!validTelephone(telephone)) return fail(kRefused, "手机号格式不正确");
        auto now = util::nowMs();
        // Counts every well-formed request from the address, even one refused further down.
        if (auto wait = ctx.guards.smsPerAddress.hit(r.address, now))
            return fail(kRefused, "获取验证码过于频繁，" + retryText(wait));
        // Only codes actually sent count for the telephone.
        if (auto wait = ctx.guards.smsPerPhone.wait(telephone, now))
            return fail(kRefused, "验证码已发送，" + retryText(wait));
        if (ctx.guards.smsPerPhoneDaily.wait(telephone, now))
            return fail(kRefused, "该手机号今日获取验证码次数已达上限");
        auto code = crypto::randomDigits(6);
        // A refused request id returns here, before the two hits below, so it does not use up the
        // telephone's allowance.
        if (!ctx.store.issueCode(r.queryValue("code"), telephone, code, now, now + codeLifetimeMs(ctx)))
            return fail(kRefused, "验证码请求无效，请重新获取");
        ctx.guards.smsPerPhone.hit(telephone, now);
        ctx.guards.smsPerPhoneDaily.hit(telephone, now);
        // The outbox: an operator (or a test through /admin/sms) reads it here.
        std::clog << "lumo-server: sms to " << telephone << ": verification code " << code << std::endl;
        return ok();
    });

    routes.open(
        verb::post, "/user/register",
        [&ctx](http::Request& r) {
            auto body = parseObject(r.raw.body());
            auto name = checkedName(stringField(body, "name"));
            auto telephone = stringField(body, "telephone");
            auto password = stringField(body, "password");
            auto code = stringField(body, "code");
            if (!validTelephone(telephone)) return fail(kRefused, "手机号格式不正确");
            if (!validPasswordDigest(password)) return fail(kRefused, "密码格式不正确");
            if (code.empty()) return fail(kRefused, "验证码不能为空");
            // Checked before the code is consumed, so a number already taken does not use up a
            // code.
            if (ctx.store.userByTelephone(telephone)) return fail(kRefused, "该手机号已注册");
            auto now = util::nowMs();
            // Wrong codes count for the telephone whatever code they were meant for.
            if (auto wait = ctx.guards.codeFailures.wait(telephone, now))
                return fail(kRefused, "验证码错误次数过多，" + retryText(wait));
            // Only a refused code adds to the failures; the checks above return without counting.
            if (!ctx.store.consumeCode(telephone, code, now)) {
                ctx.guards.codeFailures.hit(telephone, now);
                return fail(kRefused, "验证码错误或已过期");
            }
            store::User user{
                .telephone = telephone, .name = name, .passwordHash = ctx.passwords.hash(password), .createTime = now};
            // Another registration for the same number may have finished since the check above, so
            // an empty result is still possible and means the number is taken.
            auto id = ctx.store.createUser(user);
            if (!id) return fail(kRefused, "该手机号已注册");
            // signedIn needs the new id for the session and the view.
            user.id = *id;
            return signedIn(ctx, user);
        },
        http::Router::Work::Slow);

    routes.open(
        verb::post, "/user/login",
        [&ctx](http::Request& r) {
            // Query values win; the form body only fills in what is empty.
            auto telephone = r.queryValue("telephone");
            auto password = r.queryValue("password");
            if (telephone.empty() || password.empty()) {
                // Some clients send the same fields as a form body.
                auto form = http::parseQuery(r.raw.body());
                if (telephone.empty() && form.count("telephone")) telephone = form["telephone"];
                if (password.empty() && form.count("password")) password = form["password"];
            }
            auto now = util::nowMs();
            // Either limit is enough to refuse, and the longer wait is reported: 0 for the account
            // and 30 for the address give 30.
            auto wait = std::max(ctx.guards.signInPerAccount.wait(telephone, now),
                                 ctx.guards.signInPerAddress.wait(r.address, now));
            if (wait > 0) return fail(kRefused, "登录失败次数过多，" + retryText(wait));
            auto user = ctx.store.userByTelephone(telephone);
            // Unknown numbers cost the same time as wrong passwords.
            static const std::string decoy = ctx.passwords.hash("decoy");
            // Worked out before user is tested; putting it after !user in the condition would skip
            // the hashing for unknown numbers. A password that happens to fit the decoy is still
            // refused, because user is empty.
            bool matches = ctx.passwords.verify(user ? user->passwordHash : decoy, password);
            if (!user || !matches) {
                ctx.guards.signInPerAccount.failed(telephone, now);
                ctx.guards.signInPerAddress.failed(r.address, now);
                return fail(kDenied, "账号或密码错误");
            }
            // Comes after the password check, so only someone who knows the password learns that
            // the account is disabled.
            if (user->disabled) return fail(kDenied, "账号已被禁用");
            // Clears the failures of the account; those of the address stay.
            ctx.guards.signInPerAccount.succeeded(telephone);
            return signedIn(ctx, *user);
        },
        http::Router::Work::Slow);

    // Revokes the token of this call alone, so the user's other sessions are not in the list.
    routes.authed(verb::get, "/user/logout", [&ctx](Call& call) {
        ctx.revocation.revoke({call.tokenHash});
        // Signing out also forgets the device's remembered sign-in.
        ctx.store.revokeDeviceToken(call.uid(), call.session.deviceId);
        return ok();
    });

    routes.authed(verb::get, "/account/data", [&ctx](Call& call) { return ok(firstHalf(ctx, call.uid())); });
    routes.authed(verb::get, "/account/data/second", [&ctx](Call& call) { return ok(secondHalf(ctx, call.uid())); });

    // Open: the sign-in page shows the avatar of the number typed in.
    routes.open(verb::get, "/user/id/{telephone}", [&ctx](http::Request& r) {
        if (auto wait = ctx.guards.lookups.hit(r.address, util::nowMs()))
            return fail(kRefused, "请求过于频繁，" + retryText(wait));
        auto user = ctx.store.userByTelephone(r.params.at("telephone"));
        if (!user) return fail(kNotFound, "用户不存在");
        return ok(user->id);
    });

    // A malformed number is refused before the limit is touched. Well-formed searches count
    // against the signed-in user, whether or not they find anyone.
    routes.authed(verb::get, "/user/find/{telephone}", [&ctx](Call& call) {
        // The router hands the path over decoded: "+86…" and "%2B86…" both arrive as "+86…".
        const auto& telephone = call.request.params.at("telephone");
        if (!validTelephone(telephone)) return fail(kRefused, "手机号格式不正确");
        if (auto wait = ctx.guards.profiles.hit(std::to_string(call.uid()), util::nowMs()))
            return fail(kRefused, "查找过于频繁，" + retryText(wait));
        auto user = ctx.store.userByTelephone(telephone);
        // A disabled user gives the same answer as a number nobody has.
        if (!user || user->disabled) return fail(kNotFound, "该用户不存在");
        auto view = userView(*user, true);
        // A stranger's number is only what the searcher typed; the email stays theirs.
        if (user->id != call.uid() && !canMessage(ctx.store, call.uid(), user->id)) view["email"] = "";
        return ok(view);
    });

    routes.authed(verb::get, "/user/{uid}", [&ctx](Call& call) {
        auto id = idParam(call.request.params.at("uid"), "uid");
        auto user = ctx.store.userById(id);
        if (!user) return fail(kNotFound, "用户不存在");
        // Close means the caller's own profile or someone the caller can message. Others count
        // against the profile limit and get the view built with close set to false.
        bool close = id == call.uid() || canMessage(ctx.store, call.uid(), id);
        if (!close)
            if (auto wait = ctx.guards.profiles.hit(std::to_string(call.uid()), util::nowMs()))
                return fail(kRefused, "查看过于频繁，" + retryText(wait));
        auto view = userView(*user, close);
        // An alias exists only on a friend link, so a close user who is not a friend gets none
        // from here.
        if (auto link = ctx.store.friends(call.uid()); close)
            for (const auto& f : link)
                if (f.friendId == id) view["alias"] = f.alias;
        return ok(view);
    });

    routes.authed(verb::patch, "/user/name", [&ctx](Call& call) {
        // Throws before anything is stored or sent if the name does not qualify.
        auto name = checkedName(call.request.queryValue("name"));
        ctx.store.setUserName(call.uid(), name);
        notifyContacts(ctx, call.uid(), push::action::kNameChanged, name);
        return ok();
    });

    routes.authed(verb::patch, "/user/motto", [&ctx](Call& call) {
        auto motto = call.request.queryValue("motto");
        // An empty motto is accepted and clears the old one. Unlike a name, it is not trimmed.
        if (!validUtf8(motto) || utf8Length(motto) > 120) return fail(kRefused, "个性签名不能超过120个字");
        ctx.store.setUserMotto(call.uid(), motto);
        notifyContacts(ctx, call.uid(), push::action::kMottoChanged, motto);
        return ok();
    });
}

}  // namespace lumo::api
