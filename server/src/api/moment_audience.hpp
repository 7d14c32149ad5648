#pragma once

#include <vector>

#include "store/store.hpp"

namespace lumo::api {

// Who sees whose moments. The circle is one's friends and colleagues; a rule
// "blacked" keeps the target from the owner's moments everywhere, "ignored"
// keeps the target's moments out of the owner's timeline only.

// May `viewer` see anything `author` posts?
bool maySeeAuthor(store::Store& store, store::Id viewer, store::Id author);
// The authors of the viewer's timeline, the viewer included.
std::vector<store::Id> timelineAuthors(store::Store& store, store::Id viewer);
// Does the moment's own audience (visible type and list) include the viewer?
bool inAudience(const store::Moment& moment, store::Id viewer);
// maySeeAuthor and inAudience together.
bool maySee(store::Store& store, const store::Moment& moment, store::Id viewer);
// The others who may see the moment, to be told about it.
std::vector<store::Id> audienceOf(store::Store& store, const store::Moment& moment);

}  // namespace lumo::api
