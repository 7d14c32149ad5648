#include "store/checkpointer.hpp"

#include <iostream>

namespace lumo::store {

Checkpointer::Checkpointer(const std::filesystem::path& file, int pages, int catchUpPages)
    : db_(file), pages_(pages), catchUpPages_(catchUpPages), thread_([this](std::stop_token stop) { run(stop); }) {}

Checkpointer::~Checkpointer() {
    if (writer_) sqlite3_wal_hook(writer_->handle(), nullptr, nullptr);
}

void Checkpointer::watch(Database& writer, std::mutex& writerMutex) {
    writer_ = &writer;
    writerMutex_ = &writerMutex;
    // Replaces SQLite's automatic checkpoint on that connection.
    sqlite3_wal_hook(writer.handle(), &Checkpointer::onCommit, this);
}

// Runs on the writer's thread, right after its commit: it only hands the work on.
int Checkpointer::onCommit(void* self, sqlite3*, const char*, int pages) {
    auto& c = *static_cast<Checkpointer*>(self);
    if (pages < c.pages_) return SQLITE_OK;
    {
        std::lock_guard lock(c.mutex_);
        if (c.pending_) return SQLITE_OK;
        c.pending_ = true;
    }
    c.due_.notify_one();
    return SQLITE_OK;
}

void Checkpointer::run(std::stop_token stop) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!due_.wait(lock, stop, [this] { return pending_; })) return;
        }
        if (checkpoint() >= catchUpPages_) {
            std::lock_guard between(*writerMutex_);
            checkpoint();
        }
        std::lock_guard lock(mutex_);
        pending_ = false;
        ++checkpoints_;
    }
}

int Checkpointer::checkpoint() {
    int pages = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &pages, nullptr);
    // A busy log is copied at the next report; anything else is worth a line.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        std::cerr << "lumo-server: checkpoint failed: " << sqlite3_errmsg(db_.handle()) << '\n';
    return pages;
}

std::uint64_t Checkpointer::checkpoints() const {
    std::lock_guard lock(mutex_);
    return checkpoints_;
}

}  // namespace lumo::store
