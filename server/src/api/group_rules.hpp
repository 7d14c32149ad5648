#pragma once

// What a group request may carry, apart from who may send it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/envelope.hpp"
#include "store/records.hpp"

namespace lumo::api {

inline constexpr std::size_t kMaxGroupName = 30;
inline constexpr std::size_t kMaxGroupNotice = 500;
inline constexpr std::size_t kMaxGroupAlias = 32;

// The refusal text for a group name, notice or member alias; nullopt when it may be stored.
std::optional<std::string> groupNameProblem(std::string_view name);
std::optional<std::string> groupNoticeProblem(std::string_view notice);
std::optional<std::string> groupAliasProblem(std::string_view alias);

// The ids of a JSON list (numbers or decimal texts) in their first order,
// repeats and `self` left out; BadInput for anything else.
std::vector<store::Id> distinctIds(const json& list, store::Id self);

}  // namespace lumo::api
