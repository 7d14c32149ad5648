/*
 * Shapes moments and comments into the JSON that clients read. momentsView loads the comments of
 * the whole list in one store call, groups them by moment and then builds the views in the order
 * given, keeping audience details for the author.
 */
#include "api/moment_views.hpp"

#include <map>

#include "api/input.hpp"

namespace lumo::api {
namespace {

std::string metadataFor(const store::Moment& m, store::Id viewer) {
    if (viewer == m.uid) return m.metadata;
    auto metadata = parseJson(m.metadata);
    // Stored text that isn't a JSON object is replaced by an empty one for other viewers, as there
    // is no field to erase from it.
    if (!metadata.is_object()) return "{}";
    metadata.erase("visibleList");
    return metadata.dump();
}

}  // namespace

// A deleted comment still gets a view, with its text blanked; parentId appears only when it is not
// zero.
json commentView(const store::Comment& c) {
    json out{{"id", c.id},
             {"momentId", c.momentId},
             {"uid", c.uid},
             {"type", c.type},
             {"content", c.deleted ? "" : c.content},
             {"deleted", c.deleted ? 1 : 0},
             {"createTime", c.createTime}};
    if (c.parentId != 0) out["parentId"] = c.parentId;
    return out;
}

json momentsView(store::Store& store, const std::vector<store::Moment>& moments, store::Id viewer) {
    std::vector<store::Id> ids;
    for (const auto& m : moments) ids.push_back(m.id);
    std::map<store::Id, json> comments;
    for (const auto& c : store.comments(ids)) {
        auto& list = comments[c.momentId];
        // operator[] has just created a null value for a moment's first comment; later ones find
        // the array.
        if (list.is_null()) list = json::array();
        list.push_back(commentView(c));
    }
    json out = json::array();
    for (const auto& m : moments) {
        json view{{"id", m.id},
                  {"uid", m.uid},
                  {"type", m.type},
                  {"text", m.text},
                  {"content", m.content},
                  {"metadata", metadataFor(m, viewer)},
                  {"createTime", m.createTime},
                  {"commentList", comments.count(m.id) ? comments[m.id] : json::array()}};
        if (viewer == m.uid) view["visibleType"] = m.visibleType;
        out.push_back(std::move(view));
    }
    return out;
}

json galleryView(const store::Moment& m) {
    return {{"id", m.id}, {"uid", m.uid}, {"type", m.type}, {"content", m.content}, {"createTime", m.createTime}};
}

}  // namespace lumo::api
