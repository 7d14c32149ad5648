#pragma once

#include "api/envelope.hpp"
#include "store/store.hpp"

namespace lumo::api {

// Moments as `viewer` reads them, each with its comments and praises; whom a
// moment is for stays the author's to know.
json momentsView(store::Store& store, const std::vector<store::Moment>& moments, store::Id viewer);
json commentView(const store::Comment& comment);
json galleryView(const store::Moment& moment);

}  // namespace lumo::api
