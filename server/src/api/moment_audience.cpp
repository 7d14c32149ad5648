/*
 * Decides who sees a moment from three things: the tie between two users, the rules either has set
 * about the other, and the moment's own visible type and list. The question is answered from both
 * ends: timelineAuthors starts from a reader and gathers authors, audienceOf starts from a moment
 * and gathers readers, and maySee settles a single pair. An "ignored" rule counts in
 * timelineAuthors alone, so it does not stop the viewer from opening that author's moments
 * directly.
 */
#include "api/moment_audience.hpp"

#include <algorithm>

#include "api/relations.hpp"

namespace lumo::api {
namespace {

bool hasRule(store::Store& store, store::Id owner, store::Id target, int type) {
    auto rules = store.momentRules(owner);
    return std::any_of(rules.begin(), rules.end(),
                       [&](const store::MomentRule& r) { return r.targetId == target && r.type == type; });
}

}  // namespace

bool maySeeAuthor(store::Store& store, store::Id viewer, store::Id author) {
    if (viewer == author) return true;
    return canMessage(store, viewer, author) && !hasRule(store, author, viewer, store::kMomentBlacked);
}

std::vector<store::Id> timelineAuthors(store::Store& store, store::Id viewer) {
    std::vector<store::Id> out{viewer};
    // The viewer's own rules are fetched once for the whole loop; the author's side needs another
    // list per author, so it goes through hasRule after the cheaper test.
    auto rules = store.momentRules(viewer);
    for (auto author : contactsOf(store, viewer)) {
        bool ignored = std::any_of(rules.begin(), rules.end(), [&](const store::MomentRule& r) {
            return r.targetId == author && r.type == store::kMomentIgnored;
        });
        if (!ignored && !hasRule(store, author, viewer, store::kMomentBlacked)) out.push_back(author);
    }
    return out;
}

bool inAudience(const store::Moment& moment, store::Id viewer) {
    if (viewer == moment.uid) return true;
    bool listed = std::find(moment.listed.begin(), moment.listed.end(), viewer) != moment.listed.end();
    switch (moment.visibleType) {
        case store::kVisibleToAll: return true;
        case store::kVisibleToListed: return listed;
        case store::kHiddenFromListed: return !listed;
        // A visible type without a case above reaches only the author, through the first line.
        default: return false;
    }
}

bool maySee(store::Store& store, const store::Moment& moment, store::Id viewer) {
    return inAudience(moment, viewer) && maySeeAuthor(store, viewer, moment.uid);
}

std::vector<store::Id> audienceOf(store::Store& store, const store::Moment& moment) {
    std::vector<store::Id> out;
    auto rules = store.momentRules(moment.uid);
    for (auto viewer : contactsOf(store, moment.uid)) {
        bool blacked = std::any_of(rules.begin(), rules.end(), [&](const store::MomentRule& r) {
            return r.targetId == viewer && r.type == store::kMomentBlacked;
        });
        if (!blacked && inAudience(moment, viewer)) out.push_back(viewer);
    }
    return out;
}

}  // namespace lumo::api
