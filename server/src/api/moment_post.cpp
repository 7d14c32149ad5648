/*
 * Turns the JSON body of a post into a store::Moment, refusing bad input by throwing BadInput.
 * momentFromPost reads type and visible type first, because they decide how the content is checked
 * and whether a list of users is needed. Content and metadata are rebuilt from known fields and
 * stored as JSON text, so unknown client fields are dropped. Nothing is written here: the object
 * store is only asked whether files exist, and the moment's id is left to the caller.
 */
#include "api/moment_post.hpp"

#include <algorithm>
#include <regex>

#include "api/input.hpp"
#include "api/relations.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

constexpr const char* kMomentBucket = "zuno-moment-space";

// A number, or a number as text.
int smallInt(const json& object, const char* key, int min, int max) {
    auto it = object.find(key);
    std::optional<store::Id> value;
    if (it != object.end() && it->is_number_integer()) value = it->get<store::Id>();
    else if (it != object.end() && *it == "0") value = 0;
    else if (it != object.end() && it->is_string()) value = parseId(it->get_ref<const std::string&>());
    // Missing, null and fractional values leave `value` empty and are refused here too. The range
    // test precedes the cast, so narrowing can't change the number: with bounds 0 and 4, "4" gives
    // 4 and 5 throws.
    if (!value || *value < min || *value > max) throw BadInput(std::string("参数错误：") + key);
    return static_cast<int>(*value);
}

// `content` and `metadata` come as JSON text, or from some clients as JSON.
json jsonValue(const json& body, const char* key) {
    // Missing, null and empty text come back alike as null, so a caller tests once for "not
    // given"; text that isn't JSON throws.
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return nullptr;
    if (!it->is_string()) return *it;
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return nullptr;
    auto parsed = parseJson(text);
    if (parsed.is_discarded()) throw BadInput(std::string("参数错误：") + key);
    return parsed;
}

std::string text(const json& object, const char* key, std::size_t maxLength) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw BadInput(std::string("参数错误：") + key);
    const auto& value = it->get_ref<const std::string&>();
    if (!validUtf8(value) || utf8Length(value) > maxLength) throw BadInput(std::string("参数错误：") + key);
    return value;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

bool validLink(const std::string& link) {
    // The scheme may be left out, but the host needs a dot and one more character after the dotted
    // part: "a.bc" matches, "a.b" does not.
    static const std::regex pattern(
        R"(^(?:http(s)?:\/\/)?[\w.-]+(?:\.[\w\.-]+)+[\w\-\._~:/?#[\]@!\$&'\(\)\*\+,;=.]+$)");
    return link.size() <= 2048 && std::regex_match(link, pattern);
}

double number(const json& item, const char* key) {
    auto it = item.find(key);
    if (it == item.end() || it->is_null()) return 0;
    if (!it->is_number() || it->get<double>() < 0) throw BadInput(std::string("参数错误：") + key);
    return it->get<double>();
}

// A file the post names must be in the moment bucket already: a post whose
// uploads failed is not published.
std::string uploaded(Context& ctx, const json& item, const char* key) {
    auto name = text(item, key, 128);
    if (name.empty() || !ctx.objects.exists(kMomentBucket, name)) throw BadInput("图片或视频未上传成功，请重新上传");
    return name;
}

bool isVideo(const json& item) { return item.contains("video"); }

json mediaItem(Context& ctx, const json& item) {
    // Must come before value(), which throws its own error type on anything but an object.
    if (!item.is_object()) throw BadInput("参数错误：content");
    if (item.value("bucket", std::string(kMomentBucket)) != kMomentBucket) throw BadInput("参数错误：bucket");
    if (isVideo(item))
        return {{"bucket", kMomentBucket},
                {"video", uploaded(ctx, item, "video")},
                {"image", uploaded(ctx, item, "image")},
                {"width", number(item, "width")},
                {"height", number(item, "height")},
                {"size", number(item, "size")},
                {"duration", number(item, "duration")},
                {"mode", 0}};
    return {{"bucket", kMomentBucket},
            {"image", uploaded(ctx, item, "image")},
            {"thumb", uploaded(ctx, item, "thumb")},
            {"ow", number(item, "ow")},
            {"oh", number(item, "oh")},
            {"tw", number(item, "tw")},
            {"th", number(item, "th")}};
}

// Pictures (up to nine) or one video: one item as an object, several as a list.
json media(Context& ctx, int type, const json& content) {
    // Missing content becomes an empty list and a single item a list of one, so the checks below
    // see one shape.
    auto items = content.is_array() ? content : content.is_null() ? json::array() : json::array({content});
    if (items.empty()) throw BadInput("不能发表空内容哟!");
    std::size_t videos = 0;
    for (const auto& item : items) videos += item.is_object() && isVideo(item) ? 1 : 0;
    // One video among three items gives 1 < 3 and is refused as a mix; two videos in two items
    // pass this test and stop at the next.
    if (videos > 0 && videos < items.size()) throw BadInput("图片和视频不能一起上传");
    if (videos > 1) throw BadInput("只能上传一个视频");
    if (items.size() > kMaxMomentPictures) throw BadInput("最多只能上传9张图片");
    if (type == 2 && videos == 0) throw BadInput("参数错误：content");
    if (type == 4 && videos > 0) throw BadInput("图片和视频不能一起上传");
    json out = json::array();
    for (const auto& item : items) out.push_back(mediaItem(ctx, item));
    // One picture is stored as a list of one under type 4 and as a bare object under type 0.
    return type == 4 || out.size() > 1 ? out : out.front();
}

json location(const json& metadata) {
    auto it = metadata.find("location");
    if (it == metadata.end() || it->is_null() || (it->is_object() && it->empty())) return json::object();
    if (!it->is_object()) throw BadInput("参数错误：location");
    return {{"name", text(*it, "name", 200)},
            {"address", text(*it, "address", 500)},
            {"longitude", number(*it, "longitude")},
            {"latitude", number(*it, "latitude")}};
}

std::vector<store::Id> listed(Context& ctx, store::Id author, const json& metadata) {
    auto it = metadata.find("visibleList");
    std::vector<store::Id> out;
    if (it != metadata.end() && !it->is_null()) {
        if (!it->is_array()) throw BadInput("参数错误：visibleList");
        for (const auto& v : *it) {
            auto id = v.is_number_integer() ? std::optional(v.get<store::Id>())
                      : v.is_string()       ? parseId(v.get_ref<const std::string&>())
                                            : std::nullopt;
            if (!id) throw BadInput("参数错误：visibleList");
            if (!canMessage(ctx.store, author, *id)) throw BadInput("只能选择好友或同事");
            // Ids may repeat as number and text: [7, "7", 9] is kept as 7, 9, in the order sent.
            if (std::find(out.begin(), out.end(), *id) == out.end()) out.push_back(*id);
        }
    }
    // A missing list ends here as well, since both visible types that use it need at least one
    // name.
    if (out.empty()) throw BadInput("没有选择好友!");
    return out;
}

}  // namespace

store::Moment momentFromPost(Context& ctx, const Call& call) {
    auto body = call.body();
    store::Moment m;
    m.uid = call.uid();
    m.type = smallInt(body, "type", 0, 4);
    m.visibleType = smallInt(body, "visibleType", 0, 3);
    // Gives over-long text its own message; without it text() below would refuse it with the
    // general parameter error.
    auto bodyText = body.find("text");
    if (bodyText != body.end() && bodyText->is_string() &&
        utf8Length(bodyText->get_ref<const std::string&>()) > kMaxMomentText)
        throw BadInput("内容不能超过2000个字");
    m.text = text(body, "text", kMaxMomentText);

    // Parsed for each type, so broken JSON is refused even in a type 3 post, which then ignores
    // content and needs text instead.
    auto content = jsonValue(body, "content");
    switch (m.type) {
        case 1: {
            if (!content.is_object()) throw BadInput("请填入正确的链接!");
            auto link = text(content, "link", 2048);
            if (!validLink(link)) throw BadInput("请填入正确的链接!");
            m.content = json{{"link", link}, {"title", text(content, "title", 200)}}.dump();
            break;
        }
        case 3:
            if (blank(m.text)) throw BadInput("不能发表空内容哟!");
            break;
        default: m.content = media(ctx, m.type, content).dump();
    }

    auto metadata = jsonValue(body, "metadata");
    if (metadata.is_null()) metadata = json::object();
    if (!metadata.is_object()) throw BadInput("参数错误：metadata");
    json kept{{"device", text(metadata, "device", 100)}, {"location", location(metadata)}};
    // The list is kept twice: `listed` is what inAudience tests, the copy in metadata is what the
    // author reads back. For other visible types a sent list is ignored.
    if (m.visibleType == store::kVisibleToListed || m.visibleType == store::kHiddenFromListed) {
        m.listed = listed(ctx, m.uid, metadata);
        kept["visibleList"] = m.listed;
    }
    m.metadata = kept.dump();
    m.createTime = util::nowMs();
    return m;
}

}  // namespace lumo::api
