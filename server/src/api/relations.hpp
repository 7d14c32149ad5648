#pragma once

#include <set>

#include "store/store.hpp"

namespace lumo::api {

// One-to-one messages are allowed between friends and between colleagues.
bool canMessage(store::Store& store, store::Id a, store::Id b);

std::set<store::Id> colleaguesOf(store::Store& store, store::Id userId);
std::set<store::Id> friendIdsOf(store::Store& store, store::Id userId);
// Everybody who keeps this user in a contact list.
std::set<store::Id> contactsOf(store::Store& store, store::Id userId);

}  // namespace lumo::api
