// What the store keeps of notes: one row per kept message, reached only through its owner.
#include "store/sqlite_store.hpp"

namespace lumo::store {

// The note's own id is ignored; the one SQLite assigns is returned.
Id SqliteStore::addNote(const Note& n) {
    Id id = 0;
    writes_.run([&] {
        db_.prepare("INSERT INTO notes (owner, format, content, extra, timestamp) VALUES (?, ?, ?, ?, ?)")
            .bindAll(n.owner, n.format, n.content, n.extra, n.timestamp)
            .run();
        id = db_.lastInsertId();
    });
    return id;
}

// Oldest first by id; an owner without notes gets an empty list.
std::vector<Note> SqliteStore::notes(Id owner) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, owner, format, content, extra, timestamp FROM notes WHERE owner = ? ORDER BY id");
    s.bindAll(owner);
    std::vector<Note> out;
    while (s.step())
        out.push_back({s.integer(0), s.integer(1), static_cast<int>(s.integer(2)), s.text(3), s.text(4), s.integer(5)});
    return out;
}

// Owner and id both have to match, so another user's note id removes nothing and gives false.
bool SqliteStore::removeNote(Id owner, Id id) {
    bool removed = false;
    writes_.run([&] {
        db_.prepare("DELETE FROM notes WHERE owner = ? AND id = ?").bindAll(owner, id).run();
        // Read inside the run, before another statement can change the count.
        removed = db_.changes() > 0;
    });
    return removed;
}

}  // namespace lumo::store
