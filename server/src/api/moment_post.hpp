#pragma once

#include "api/context.hpp"

namespace lumo::api {

// The moment a POST /moment body describes, checked and normalised, or BadInput.
store::Moment momentFromPost(Context& ctx, const Call& call);

inline constexpr std::size_t kMaxMomentText = 2000;
inline constexpr std::size_t kMaxMomentPictures = 9;

}  // namespace lumo::api
