#pragma once

// Copies the write-ahead log back into the database file on a thread of its own.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

#include "store/sqlite.hpp"

namespace lumo::store {

// SQLite's automatic checkpoint runs inside the commit that crosses its
// threshold, so one request every thousand pages waits for the copy and its
// syncs. Here the writing connection only reports how long its log is, and a
// connection of our own copies the log back with passive checkpoints, which
// never block the writer.
//
// The log starts over from its beginning only when a write begins with all of
// it copied. Any pause in the writes gives that moment; writes that never
// pause would let the log grow without end, so once it is `catchUpPages` long
// the rest is copied between two commits, holding the writer back briefly.
class Checkpointer {
public:
    Checkpointer(const std::filesystem::path& file, int pages = 1000, int catchUpPages = 8192);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Takes over the checkpoints of `writer`'s commits; whoever writes through
    // `writer` holds `writerMutex`.
    void watch(Database& writer, std::mutex& writerMutex);

    // For tests: checkpoints run so far.
    std::uint64_t checkpoints() const;

private:
    static int onCommit(void* self, sqlite3*, const char*, int pages);
    void run(std::stop_token stop);
    // Returns the length of the log in pages.
    int checkpoint();

    Database db_;
    Database* writer_ = nullptr;
    std::mutex* writerMutex_ = nullptr;
    int pages_;
    int catchUpPages_;
    mutable std::mutex mutex_;  // guards the members below
    std::condition_variable_any due_;
    bool pending_ = false;
    std::uint64_t checkpoints_ = 0;
    std::jthread thread_;  // last: stops before the members it uses go away
};

}  // namespace lumo::store
