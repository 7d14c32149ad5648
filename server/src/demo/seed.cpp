/*
 * Builds a complete demo data set in one pass, writing rows to the store, images and a package to
 * the object store, and a signed manifest to the update directory. The constant tables describe
 * people and departments by name, and seed turns those names into ids through maps as it creates
 * the rows. The order matters: users come first because relations, departments, groups and
 * messages all refer to their ids, and each parent row exists before its children. libsodium has
 * to be initialised beforehand, since hashing, random ids and signing depend on it.
 */
#include "demo/seed.hpp"

#include <array>
#include <map>

#include "image/png.hpp"
#include "push/codes.hpp"
#include "update/manifest.hpp"
#include "util/clock.hpp"

namespace lumo::demo {
namespace {

// The login secret is a digest and not the plain password, so this is the value that gets hashed
// for storage.
constexpr const char* kDemoPasswordDigest = "3004713ff259cf5e06ab488ea4b2fa78";  // md5("lumo123")

struct Person {
    const char* phone;
    const char* name;
    const char* motto;
    int gender;
};
// The order is fixed: seed unpacks the resulting ids by position into named variables, so swapping
// two rows would swap their roles in departments, groups and messages.
constexpr std::array<Person, 6> kPeople{{
    {"+8613800000001", "张三", "认真生活，快乐工作", 1},
    {"+8613800000002", "李四", "今天也要加油", 1},
    {"+8613800000003", "王五", "代码改变世界", 1},
    {"+8613800000004", "赵六", "在路上", 0},
    {"+8613800000005", "钱七", "产品即生活", 0},
    {"+8613800000006", "孙八", "设计让一切更美好", 1},
}};

// The rest of the demo organization: telephones +86138000001NN in this order.
struct Colleague {
    const char* name;
    int gender;
    const char* department;
    const char* title;
};
// Names serve as map keys in seed, so they must be unique, and each department must be one that
// seed creates. The array size must match the rows: a larger one would leave null names at the
// end.
constexpr std::array<Colleague, 33> kColleagues{{
    {"周明", 1, "研发部", "研发经理"},
    {"吴磊", 1, "研发部", "架构师"},
    {"郑浩", 1, "前端组", "组长"},
    {"冯婷", 0, "前端组", "前端工程师"},
    {"陈晨", 1, "前端组", "前端工程师"},
    {"褚云", 0, "前端组", "前端工程师"},
    {"卫东", 1, "后端组", "组长"},
    {"蒋涛", 1, "后端组", "后端工程师"},
    {"沈悦", 0, "后端组", "后端工程师"},
    {"韩冰", 0, "后端组", "后端工程师"},
    {"杨帆", 1, "基础架构小组", "小组长"},
    {"朱琳", 0, "基础架构小组", "运维工程师"},
    {"秦川", 1, "基础架构小组", "数据库工程师"},
    {"尤佳", 0, "测试组", "测试主管"},
    {"许诺", 1, "测试组", "测试工程师"},
    {"何静", 0, "测试组", "测试工程师"},
    {"吕薇", 0, "设计组", "视觉设计师"},
    {"施雨", 0, "设计组", "交互设计师"},
    {"曹阳", 1, "产品部", "产品经理"},
    {"严雪", 0, "用户研究组", "研究主管"},
    {"华文", 1, "用户研究组", "用户研究员"},
    {"金鑫", 1, "市场部", "市场总监"},
    {"魏然", 0, "市场部", "市场专员"},
    {"陶然", 1, "品牌组", "品牌经理"},
    {"姜宁", 0, "品牌组", "文案策划"},
    {"谢婉", 0, "品牌组", "品牌设计师"},
    {"邹凯", 1, "渠道组", "渠道经理"},
    {"喻晓", 0, "渠道组", "商务专员"},
    {"柏松", 1, "渠道组", "商务专员"},
    {"章琪", 0, "行政部", "行政专员"},
    {"云舒", 0, "行政部", "人事专员"},
    {"苏晴", 0, "行政部", "财务"},
    {"潘越", 1, "行政部", "前台"},
}};

// Departments after the first three, parents first. Each supervisor is one of its
// members, except 行政部's, which 市场部's director oversees.
struct Unit {
    const char* name;
    const char* parent;  // "" = top level
    const char* leader;
};
// seed looks up each parent among the departments made so far and each leader among the
// colleagues, both with at(). A child placed above its parent, or a leader taken from kPeople,
// would throw std::out_of_range.
constexpr std::array<Unit, 9> kUnits{{
    {"前端组", "研发部", "郑浩"},
    {"后端组", "研发部", "卫东"},
    {"基础架构小组", "后端组", "杨帆"},
    {"测试组", "研发部", "尤佳"},
    {"用户研究组", "产品部", "严雪"},
    {"市场部", "", "金鑫"},
    {"品牌组", "市场部", "陶然"},
    {"渠道组", "市场部", "邹凯"},
    {"行政部", "", "金鑫"},
}};

// Draws a 96 by 96 face whose colour repeats after four indexes and whose background depends on
// the pack. The mouth depends on the index too: index 0 gives 62 and 5 for its position and
// thickness, index 3 gives 68 and 4.
std::string stickerPng(int pack, int index) {
    using image::Rgb;
    static constexpr std::array<Rgb, 4> faces{{{255, 204, 77}, {255, 153, 102}, {140, 200, 255}, {170, 230, 150}}};
    image::Canvas c(96, 96, pack == 1 ? Rgb{255, 255, 255} : Rgb{250, 240, 255});
    auto face = faces[static_cast<std::size_t>(index % 4)];
    c.fillCircle(48, 48, 40, face);
    c.fillCircle(34, 40, 5, {60, 40, 20});
    c.fillCircle(62, 40, 5, {60, 40, 20});
    // Each item gets a different mouth so the images differ.
    c.fillRect(32, 62 + index * 2, 32, 5 - index % 2, {150, 40, 40});
    return c.png();
}

}  // namespace

std::string officialWebhookPath(const std::string& account) { return "/demo/micro/" + account + "/webhook"; }

void seed(store::Store& store, files::ObjectStore& objects, const crypto::PasswordHasher& passwords,
          const std::filesystem::path& updateDir, const crypto::SigningKey& updateKey) {
    // Taken once, so all creation times agree and the message times below are offsets from the
    // same moment.
    auto now = util::nowMs();
    // The slow hash runs once and its result is shared by all 39 accounts, which therefore log in
    // with the same password.
    auto passwordHash = passwords.hash(kDemoPasswordDigest);
    std::array<store::Id, 6> id{};
    for (std::size_t i = 0; i < kPeople.size(); ++i) {
        store::User u{.telephone = kPeople[i].phone,
                      .name = kPeople[i].name,
                      .motto = kPeople[i].motto,
                      .email = "user" + std::to_string(i + 1) + "@lumo.example",
                      .gender = kPeople[i].gender,
                      .passwordHash = passwordHash,
                      .createTime = now};
        // value() throws if the store returns no id, so seeding stops here and does not go on with
        // a missing user.
        id[i] = store.createUser(u).value();
    }
    auto [zhang, li, wang, zhao, qian, sun] = id;
    std::map<std::string, store::Id> colleagueIds;
    for (std::size_t i = 0; i < kColleagues.size(); ++i) {
        // The running number is padded to two digits to keep all telephones the same length: the
        // first row ends in 01, the last in 33.
        auto phone = "+86138000001" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
        store::User u{.telephone = phone,
                      .name = kColleagues[i].name,
                      .gender = kColleagues[i].gender,
                      .passwordHash = passwordHash,
                      .createTime = now};
        colleagueIds[kColleagues[i].name] = store.createUser(u).value();
    }

    // Starting b at a + 1 visits each pair once and never pairs a user with themselves, which
    // makes six friendships among the first four people. The other two and the colleagues get none
    // here.
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = a + 1; b < 4; ++b) store.acceptFriend(id[a], id[b], "");

    auto org = store.createOrganization("Lumo 科技");
    auto rnd = store.addDepartment({.organizationId = org, .name = "研发部", .leaderUid = zhang});
    auto product = store.addDepartment({.organizationId = org, .name = "产品部", .leaderUid = qian});
    // Needs the id of its parent, so it comes after the department it belongs to.
    auto design = store.addDepartment({.organizationId = org, .parentId = rnd, .name = "设计组", .leaderUid = sun});
    store.addDepartmentMember({.departmentId = rnd, .organizationId = org, .uid = zhang, .title = "技术总监"});
    store.addDepartmentMember({.departmentId = product, .organizationId = org, .uid = li, .title = "产品经理"});
    store.addDepartmentMember({.departmentId = product, .organizationId = org, .uid = qian, .title = "产品总监"});
    store.addDepartmentMember({.departmentId = design, .organizationId = org, .uid = sun, .title = "设计师"});
    // Starts the name lookup with the three departments made by hand; the loop below adds the
    // rest, so later units and the colleagues can refer to any of them.
    std::map<std::string, store::Id> departments{{"研发部", rnd}, {"产品部", product}, {"设计组", design}};
    for (const auto& unit : kUnits) {
        // An empty parent name becomes id 0, which stands for the top level.
        auto parent = *unit.parent ? departments.at(unit.parent) : store::Id{0};
        // Storing the new id at once is what lets a later row name this unit as its parent, as the
        // third row of kUnits does with the second.
        departments[unit.name] = store.addDepartment(
            {.organizationId = org, .parentId = parent, .name = unit.name, .leaderUid = colleagueIds.at(unit.leader)});
    }
    for (const auto& c : kColleagues)
        store.addDepartmentMember({.departmentId = departments.at(c.department),
                                   .organizationId = org,
                                   .uid = colleagueIds.at(c.name),
                                   .title = c.title});

    // Type 1 goes to the owner of a group and 0 to the other members, so it has to agree with the
    // ownerId passed to createGroup.
    auto member = [now](store::Id uid, int type) {
        return store::GroupMember{.userId = uid, .type = type, .createTime = now};
    };
    // The id is kept because the robot and the group message below need it; the second group is
    // not referred to again.
    auto project =
        store.createGroup({.name = "Lumo 项目组", .ownerId = zhang, .notice = "欢迎加入项目组！", .createTime = now},
                          {member(zhang, 1), member(li, 0), member(wang, 0), member(zhao, 0)});
    store.createGroup({.name = "周末约饭", .ownerId = li, .createTime = now},
                      {member(li, 1), member(zhang, 0), member(wang, 0)});
    // The robot's uuid is 16 random bytes as 32 hex characters, so it differs from one seeding to
    // the next, unlike the fixed webhook path.
    store.addRobot({.groupId = project,
                    .uid = zhang,
                    .name = "小助手",
                    .uuid = crypto::randomHex(16),
                    .webhook = kRobotWebhookPath,
                    .createTime = now});

    // The account name appears twice, as the account itself and inside its webhook path, and the
    // two must stay equal.
    auto news = store.addOfficialAccount({.account = "lumo_news",
                                          .name = "Lumo 资讯",
                                          .description = "Lumo 的产品动态与使用技巧",
                                          .greet = "欢迎关注 Lumo 资讯！发送任意文字试试看。",
                                          .webhook = officialWebhookPath("lumo_news"),
                                          .website = "https://example.com/lumo/news"});
    auto service = store.addOfficialAccount({.account = "lumo_service",
                                             .name = "Lumo 客服",
                                             .description = "有问题，找客服",
                                             .greet = "您好，这里是 Lumo 客服。",
                                             .webhook = officialWebhookPath("lumo_service"),
                                             .website = "https://example.com/lumo/help"});
    // Webhooks point back at this service; stored relative, resolved when served.
    for (auto account : {news, service}) {
        // The id of this entry is the parentId of the next two, so it must be added first. Each
        // account gets five entries: three at the top level and two below this one, with sort
        // counted separately on each level. Type 1 entries carry a code, types 2 and 3 carry
        // content.
        auto top =
            store.addOfficialMenu({.serverId = account, .name = "最新动态", .type = 1, .code = "news", .sort = 1});
        store.addOfficialMenu(
            {.serverId = account, .parentId = top, .name = "文章列表", .type = 1, .code = "list", .sort = 1});
        store.addOfficialMenu(
            {.serverId = account, .parentId = top, .name = "问候", .type = 1, .code = "hello", .sort = 2});
        store.addOfficialMenu(
            {.serverId = account, .name = "官网", .type = 2, .content = "https://example.com/lumo", .sort = 2});
        store.addOfficialMenu(
            {.serverId = account, .name = "关于", .type = 3, .content = "Lumo IM+ 演示服务号", .sort = 3});
    }
    // Only the six main people follow the official accounts; the colleagues do not.
    for (auto uid : id) {
        store.subscribe(uid, news);
        store.subscribe(uid, service);
    }

    // Each pack has exactly four names, matching the inner loop's bound and the four face colours
    // in stickerPng.
    const std::array<std::pair<const char*, std::array<const char*, 4>>, 2> packs{{
        {"小圆脸", {"开心", "害羞", "惊讶", "得意"}},
        {"彩虹豆", {"你好", "加油", "晚安", "点赞"}},
    }};
    for (std::size_t p = 0; p < packs.size(); ++p) {
        // The row comes before the image because its new id is the object's key. The logo is drawn
        // with index 0, so it looks the same as the pack's first sticker.
        auto pack = store.addEmoticon({.name = packs[p].first, .description = "演示表情包", .type = 0, .state = 1});
        objects.write("zuno-emoticon-logo", std::to_string(pack), stickerPng(static_cast<int>(p + 1), 0));
        for (int i = 0; i < 4; ++i) {
            auto item = store.addEmoticonItem(
                {.emoticonId = pack, .name = packs[p].second[static_cast<std::size_t>(i)], .type = 0});
            objects.write("zuno-emoticon-item", std::to_string(item), stickerPng(static_cast<int>(p + 1), i));
        }
        // Only the first pack is given to the six people; the second exists in the store without
        // being added to anyone here.
        if (p == 0)
            for (auto uid : id) store.addUserEmoticon(uid, pack);
    }

    // A little history, waiting in the offline lists.
    auto history = [&](store::Id author, store::Id target, bool group, const std::string& text, std::int64_t at) {
        store::ChatMessage m{.id = store.nextId(),
                             .author = author,
                             .target = target,
                             .group = group,
                             .action = group ? push::action::kGroupChat : push::action::kChat,
                             .content = text,
                             .title = group ? nlohmann::json{{"name", store.userById(author)->name}}.dump() : "{}",
                             .timestamp = at};
        std::vector<store::InboxEntry> entries;
        // In a group the sender field holds the group id and extra holds the author, while a
        // private message has its author as sender and an empty extra. Every record reuses the
        // message's id.
        auto record = [&](store::Id to) {
            return store::PushRecord{.id = m.id,
                                     .action = m.action,
                                     .content = m.content,
                                     .sender = std::to_string(group ? target : author),
                                     .receiver = std::to_string(to),
                                     .extra = group ? std::to_string(author) : std::string{},
                                     .title = m.title,
                                     .format = "0",
                                     .timestamp = at};
        };
        if (group) {
            // The author gets no entry for their own message, so one sent to the project group
            // with its four members makes three.
            for (const auto& gm : store.members(target))
                if (gm.userId != author) entries.push_back({gm.userId, record(gm.userId)});
        } else {
            entries.push_back({target, record(target)});
        }
        store.saveMessage(m, entries);
    };
    // Offsets are in milliseconds, so these lie 60, about 58, 30 and 10 minutes before now. The
    // calls run from oldest to newest, so ids are drawn in the same order as the timestamps.
    history(li, zhang, false, "张三，下午的评审会别忘了～", now - 3600'000);
    history(zhang, li, false, "收到，我三点到。", now - 3500'000);
    history(wang, project, true, "大家好，新版本的测试包已经发到群文件了。", now - 1800'000);
    history(zhao, zhang, false, "周末一起打球吗？", now - 600'000);

    // A signed demo update.
    const std::string packageName = "lumo-im-3.3.0-demo.bin";
    // The same bytes are stored here and passed to signManifest below. Changing one without the
    // other would leave a signature that does not fit the download.
    std::string package = "Lumo IM+ 3.3.0 demo update package\n";
    objects.write("zuno-update", packageName, package);
    // The addresses are relative paths into the object store, built from the name the package was
    // stored under. Both platforms share that single file.
    nlohmann::json manifest = {{"version", "3.3.0"},
                               {"notes", "演示版本 3.3.0：\n- 消息收发更快\n- 修复若干问题"},
                               {"pub_date", "2024-06-01T00:00:00Z"},
                               {"url", "/file/zuno-update/" + packageName},
                               {"platforms",
                                {{"linux-x86_64", {{"url", "/file/zuno-update/" + packageName}}},
                                 {"windows-x86_64", {{"url", "/file/zuno-update/" + packageName}}}}}};
    // Signing has to come before the write, so that the manifest saved to disk is the one that
    // went through it.
    update::signManifest(manifest, package, packageName, updateKey);
    update::writeFile(updateDir / "update.json", manifest.dump(2) + "\n");
}

}  // namespace lumo::demo
