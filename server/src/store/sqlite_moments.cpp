// What the store keeps of moments: the posts, whom they are for, their comments and praises.
#include <nlohmann/json.hpp>

#include "store/sqlite_store.hpp"

namespace lumo::store {
namespace {

constexpr const char* kMomentColumns =
    "m.id, m.uid, m.type, m.text, m.content, m.metadata, m.visible_type, m.create_time";

// Columns are taken by position, so this has to keep step with kMomentColumns; `listed` stays
// empty for readListed() to fill.
Moment readMoment(Statement& s) {
    return {s.integer(0), s.integer(1), static_cast<int>(s.integer(2)), s.text(3),
            s.text(4),    s.text(5),    static_cast<int>(s.integer(6)), {},
            s.integer(7)};
}

constexpr const char* kCommentColumns = "id, moment_id, uid, type, parent_id, content, deleted, create_time";

Comment readComment(Statement& s) {
    return {s.integer(0), s.integer(1), s.integer(2),      static_cast<int>(s.integer(3)),
            s.integer(4), s.text(5),    s.integer(6) != 0, s.integer(7)};
}

// ?1: the authors as a JSON array, ?2: the viewer. The author always sees their own.
constexpr const char* kVisibleTo = R"sql(
m.uid IN (SELECT value FROM json_each(?1)) AND (m.uid = ?2 OR m.visible_type = 0
  OR (m.visible_type = 2 AND EXISTS (SELECT 1 FROM moment_listed l WHERE l.moment_id = m.id AND l.user_id = ?2))
  OR (m.visible_type = 3 AND NOT EXISTS (SELECT 1 FROM moment_listed l WHERE l.moment_id = m.id AND l.user_id = ?2))))sql";

// Ids 3 and 8 become "[3,8]", which json_each() unfolds into rows, so one bound parameter carries
// the whole list; an empty list gives "[]" and matches nothing.
std::string idArray(const std::vector<Id>& ids) { return nlohmann::json(ids).dump(); }

}  // namespace

// Takes no lock, so callers hold mutex_. One cached statement is reused for all the moments passed
// in.
void SqliteStore::readListed(std::vector<Moment>& moments) {
    auto lease = db_.cached("SELECT user_id FROM moment_listed WHERE moment_id = ? ORDER BY user_id");
    for (auto& m : moments) {
        // kVisibleTo ignores the list for the other visible types, so their query is saved and
        // `listed` stays empty.
        if (m.visibleType != kVisibleToListed && m.visibleType != kHiddenFromListed) continue;
        lease->bindAll(m.id);
        while (lease->step()) m.listed.push_back(lease->integer(0));
        // SQLite refuses new bindings on a stepped statement until it is reset.
        lease->reset();
    }
}

// Stores the post, its list and the entries in one run(). The moment's id is not known before the
// insert, so it is written into each entry's `sender` here, which changes the caller's entries
// too.
Id SqliteStore::addMoment(const Moment& m, std::vector<InboxEntry>& entries) {
    Id id = 0;
    writes_.run([&] {
        db_.prepare(
               "INSERT INTO moments (uid, type, text, content, metadata, visible_type, create_time) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bindAll(m.uid, m.type, m.text, m.content, m.metadata, m.visibleType, m.createTime)
            .run();
        // Read before the list rows go in, since those inserts can move the connection's last id.
        id = db_.lastInsertId();
        auto lease = db_.cached("INSERT OR IGNORE INTO moment_listed (moment_id, user_id) VALUES (?, ?)");
        for (auto uid : m.listed) {
            lease->bindAll(id, uid).run();
            lease->reset();
        }
        for (auto& e : entries) e.record.sender = std::to_string(id);
        enqueueLocked(entries);
    });
    return id;
}

// Looks up by id alone, without the kVisibleTo test: whether a viewer may see the moment is for
// the caller to settle.
std::optional<Moment> SqliteStore::moment(Id id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kMomentColumns + " FROM moments m WHERE m.id = ?");
    s.bindAll(id);
    if (!s.step()) return std::nullopt;
    std::vector<Moment> found{readMoment(s)};
    readListed(found);
    return found.front();
}

// Rows that point to the moment go first and the moment last, so none of them is left naming a
// missing one.
void SqliteStore::deleteMoment(Id id, const std::vector<InboxEntry>& entries) {
    writes_.run([&] {
        db_.prepare("DELETE FROM comments WHERE moment_id = ?").bindAll(id).run();
        db_.prepare("DELETE FROM moment_listed WHERE moment_id = ?").bindAll(id).run();
        db_.prepare("DELETE FROM moments WHERE id = ?").bindAll(id).run();
        enqueueLocked(entries);
    });
}

// One page of what `viewer` may see, newest first. `authors` is the outer limit: the viewer's own
// posts show only if the viewer's id is in it. With limit 20, offset 40 gives the third page.
std::vector<Moment> SqliteStore::visibleMoments(Id viewer, const std::vector<Id>& authors, int offset, int limit,
                                                bool withMedia) {
    std::lock_guard lock(mutex_);
    // kVisibleTo uses ?1 and ?2, so the page numbers go on with ?3 and ?4, and bindAll() has to
    // keep that order.
    auto s = db_.prepare(std::string("SELECT ") + kMomentColumns + " FROM moments m WHERE " + kVisibleTo +
                         (withMedia ? " AND m.type IN (0, 2, 4)" : "") + " ORDER BY m.id DESC LIMIT ?3 OFFSET ?4");
    s.bindAll(idArray(authors), viewer, limit, offset);
    std::vector<Moment> out;
    while (s.step()) out.push_back(readMoment(s));
    readListed(out);
    return out;
}

// Same condition as visibleMoments() without its `withMedia` filter, so this is the total for the
// unfiltered pages.
std::int64_t SqliteStore::visibleMomentCount(Id viewer, const std::vector<Id>& authors) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT count(*) FROM moments m WHERE ") + kVisibleTo);
    s.bindAll(idArray(authors), viewer);
    s.step();
    return s.integer(0);
}

// Ordered by id across the moments, not grouped by moment. Placeholders come along with `deleted`
// set.
std::vector<Comment> SqliteStore::comments(const std::vector<Id>& momentIds) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kCommentColumns +
                         " FROM comments WHERE moment_id IN (SELECT value FROM json_each(?)) ORDER BY id");
    s.bindAll(idArray(momentIds));
    std::vector<Comment> out;
    while (s.step()) out.push_back(readComment(s));
    return out;
}

std::optional<Comment> SqliteStore::comment(Id id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kCommentColumns + " FROM comments WHERE id = ?");
    s.bindAll(id);
    if (!s.step()) return std::nullopt;
    return readComment(s);
}

std::optional<Comment> SqliteStore::praiseOf(Id momentId, Id uid) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kCommentColumns +
                         " FROM comments WHERE moment_id = ? AND uid = ? AND type = 2");
    s.bindAll(momentId, uid);
    if (!s.step()) return std::nullopt;
    return readComment(s);
}

// An empty result means nothing was written or queued: the moment is gone, or the parent is
// deleted or belongs to another moment.
std::optional<Id> SqliteStore::addComment(const Comment& c, std::vector<InboxEntry>& entries) {
    std::optional<Id> id;
    writes_.run([&] {
        auto moment = db_.prepare("SELECT 1 FROM moments WHERE id = ?");
        if (!moment.bindAll(c.momentId).step()) return;
        if (c.parentId != 0) {
            auto parent = db_.prepare("SELECT 1 FROM comments WHERE id = ? AND moment_id = ? AND deleted = 0");
            if (!parent.bindAll(c.parentId, c.momentId).step()) return;
        }
        db_.prepare(
               "INSERT INTO comments (moment_id, uid, type, parent_id, content, deleted, create_time) "
               "VALUES (?, ?, ?, ?, ?, 0, ?)")
            .bindAll(c.momentId, c.uid, c.type, c.parentId, c.content, c.createTime)
            .run();
        id = db_.lastInsertId();
        for (auto& e : entries) e.record.content = std::to_string(*id);
        enqueueLocked(entries);
    });
    return id;
}

// Tells whether the comment was kept as a placeholder. Comment 5 with reply 6 gets its `deleted`
// set and stays, so 6 keeps its parent; removing 6, which has no replies, deletes its row.
bool SqliteStore::removeComment(Id id, const std::vector<InboxEntry>& entries) {
    bool kept = false;
    writes_.run([&] {
        auto replies = db_.prepare("SELECT 1 FROM comments WHERE parent_id = ? LIMIT 1");
        kept = replies.bindAll(id).step();
        if (kept) db_.prepare("UPDATE comments SET deleted = 1 WHERE id = ?").bindAll(id).run();
        else db_.prepare("DELETE FROM comments WHERE id = ?").bindAll(id).run();
        enqueueLocked(entries);
    });
    return kept;
}

}  // namespace lumo::store
