/*
 * Decides whether the texts and id lists sent for a group are acceptable. The text checks return
 * the refusal wording and leave the caller to act on it, whereas distinctIds throws BadInput
 * itself. Lengths are counted in characters, not bytes, which is why UTF-8 validity is tested
 * first.
 */
#include "api/group_rules.hpp"

#include <unordered_set>

#include "api/context.hpp"
#include "api/input.hpp"

namespace lumo::api {
namespace {

// ASCII white space and the ideographic space count as nothing typed.
bool blank(std::string_view text) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    while (!text.empty()) {
        if (text.starts_with(kIdeographicSpace)) text.remove_prefix(kIdeographicSpace.size());
        else if (std::string_view(" \t\r\n\f\v").find(text.front()) != std::string_view::npos) text.remove_prefix(1);
        else return false;
    }
    return true;
}

std::optional<std::string> lengthProblem(std::string_view text, std::size_t most, const std::string& what) {
    if (!validUtf8(text)) return what + "含有无效字符";
    if (utf8Length(text) > most) return what + "不能超过" + std::to_string(most) + "个字";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> groupNameProblem(std::string_view name) {
    // Only the name has to hold something besides white space; an empty notice or alias passes.
    // The name is judged as sent, not trimmed.
    if (blank(name)) return "名称不能为空";
    return lengthProblem(name, kMaxGroupName, "群名称");
}

std::optional<std::string> groupNoticeProblem(std::string_view notice) {
    return lengthProblem(notice, kMaxGroupNotice, "群公告");
}

std::optional<std::string> groupAliasProblem(std::string_view alias) {
    return lengthProblem(alias, kMaxGroupAlias, "群昵称");
}

std::vector<store::Id> distinctIds(const json& list, store::Id self) {
    if (!list.is_array()) throw BadInput("参数错误：idList");
    std::vector<store::Id> out;
    // Starting with self in the set drops it like a repeat: [5, "7", 5, 3] with self 3 gives 5, 7.
    // Passing 0 excludes nobody, since parseId yields no id below 1.
    std::unordered_set<store::Id> seen{self};
    for (const auto& item : list) {
        auto id = item.is_string() ? parseId(item.get<std::string>())
                  : item.is_number_unsigned() || item.is_number_integer() ? parseId(item.dump())
                                                                          : std::nullopt;
        if (!id) throw BadInput("参数错误：idList");
        if (seen.insert(*id).second) out.push_back(*id);
    }
    return out;
}

}  // namespace lumo::api
