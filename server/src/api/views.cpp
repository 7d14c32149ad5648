/*
 * Turns stored records into JSON for the client, renaming some fields on the way: a group's
 * ownerId goes out as "uid", and createTime becomes "createtime" everywhere but in the user view.
 * Most views copy a single record. The group and official account views also query the store and
 * nest the lists they find there.
 */
#include "api/views.hpp"

namespace lumo::api {

// The flag withholds the e-mail as well as the telephone. Withheld fields go out as empty strings,
// so the object has the same keys either way.
json userView(const store::User& u, bool withTelephone) {
    return {{"id", u.id},
            {"name", u.name},
            {"motto", u.motto},
            {"gender", u.gender},
            {"email", withTelephone ? u.email : std::string{}},
            {"telephone", withTelephone ? u.telephone : std::string{}},
            {"createTime", u.createTime}};
}

// Carries the same nine fields as messageFrame in app/notifier.cpp.
json pushView(const store::PushRecord& r) {
    return {{"id", r.id},         {"action", r.action},     {"content", r.content},
            {"sender", r.sender}, {"receiver", r.receiver}, {"extra", r.extra},
            {"title", r.title},   {"format", r.format},     {"timestamp", r.timestamp}};
}

// Joins the two without adding or dropping a slash, so `base` must not end in one. An empty or
// already absolute URL comes back unchanged.
std::string absoluteUrl(const std::string& base, const std::string& url) {
    return url.starts_with("/") ? base + url : url;
}

json robotView(const store::Robot& r, const std::string& base) {
    return {{"id", r.id},
            {"name", r.name},
            {"uid", r.uid},
            {"uuid", r.uuid},
            {"groupId", r.groupId},
            {"state", r.state},
            {"webhook", absoluteUrl(base, r.webhook)},
            {"createtime", r.createTime}};
}

json groupView(store::Store& store, const store::Group& g, const std::string& base) {
    // Starts as an explicit array, because a default json value would serialize as null for a
    // group without members.
    json members = json::array();
    for (const auto& m : store.members(g.id)) {
        // One lookup per member. A member whose user record is gone stays in the list with an
        // empty name.
        auto user = store.userById(m.userId);
        members.push_back({{"uid", m.userId},
                           {"groupId", m.groupId},
                           {"name", user ? user->name : std::string{}},
                           {"type", m.type},
                           {"alias", m.alias},
                           {"createtime", m.createTime}});
    }
    json robots = json::array();
    for (const auto& r : store.robots(g.id)) robots.push_back(robotView(r, base));
    // Here "uid" is the owner's id, while in a memberList entry it is that member's own.
    return {{"id", g.id},       {"uid", g.ownerId},           {"name", g.name},        {"notice", g.notice},
            {"state", g.state}, {"createtime", g.createTime}, {"memberList", members}, {"robotList", robots}};
}

json emoticonView(const store::Emoticon& e) {
    return {{"id", e.id}, {"name", e.name}, {"description", e.description}, {"type", e.type}, {"state", e.state}};
}

json emoticonItemView(const store::EmoticonItem& i) {
    return {{"id", i.id}, {"emoticonId", i.emoticonId}, {"name", i.name}, {"type", i.type}};
}

json menuView(const store::OfficialMenu& m) {
    return {{"id", m.id},     {"serverId", m.serverId}, {"parentId", m.parentId}, {"name", m.name},
            {"type", m.type}, {"code", m.code},         {"content", m.content},   {"sort", m.sort}};
}

json officialAccountView(store::Store& store, const store::OfficialAccount& a, const std::string& base) {
    json menus = json::array();
    for (const auto& m : store.officialMenus(a.id)) menus.push_back(menuView(m));
    return {{"id", a.id},           {"account", a.account},
            {"name", a.name},       {"description", a.description},
            {"greet", a.greet},     {"webhook", absoluteUrl(base, a.webhook)},
            {"website", a.website}, {"menuList", menus}};
}

}  // namespace lumo::api
