/*
 * Answers who may write to whom and who counts as a contact, from the friendships and
 * organizations in the store.
 */
#include "api/relations.hpp"

namespace lumo::api {

bool canMessage(store::Store& store, store::Id a, store::Id b) {
    return a != b && (store.areFriends(a, b) || store.areColleagues(a, b));
}

std::set<store::Id> colleaguesOf(store::Store& store, store::Id userId) {
    std::set<store::Id> out;
    auto org = store.organizationOf(userId);
    if (!org) return out;
    for (const auto& m : store.departmentMembers(org->id))
        if (m.uid != userId) out.insert(m.uid);
    return out;
}

std::set<store::Id> friendIdsOf(store::Store& store, store::Id userId) {
    std::set<store::Id> out;
    for (const auto& f : store.friends(userId)) out.insert(f.friendId);
    return out;
}

std::set<store::Id> contactsOf(store::Store& store, store::Id userId) {
    auto out = friendIdsOf(store, userId);
    // A friend who is also a colleague stays in the result once.
    out.merge(colleaguesOf(store, userId));
    return out;
}

}  // namespace lumo::api
