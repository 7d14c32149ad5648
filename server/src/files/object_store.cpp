/*
 * Keeps objects as plain files, one directory per bucket beneath the root. Lookups, writes and
 * copies get their paths from pathOf, which admits just the buckets in the fixed table and the
 * keys validKey accepts. New content goes to a dot-named temporary file in the bucket's directory
 * and is renamed onto its target once complete; validKey refuses a leading dot, so a temporary
 * file can't be addressed as an object.
 */
#include "files/object_store.hpp"

#include <array>
#include <stdexcept>

#include "crypto/crypto.hpp"

namespace lumo::files {

namespace fs = std::filesystem;

const BucketRule* findBucket(std::string_view name) {
    // Static, so the returned pointer stays valid for the life of the program.
    static constexpr std::array<BucketRule, 10> rules{{
        {"zuno-user-icon", kImageLimit, true, true},
        {"zuno-user-banner", kImageLimit, true, true},
        {"zuno-chat-space", kChatFileLimit, false, true},
        {"zuno-moment-space", kFileLimit, false, true},
        {"zuno-moment-wallpaper", kImageLimit, false, true},
        {"zuno-emoticon-logo", kImageLimit, false, false},
        {"zuno-emoticon-item", kImageLimit, false, false},
        {"zuno-micro-server-icon", kImageLimit, false, false},
        {"zuno-robot-logo", kImageLimit, false, false},
        {"zuno-update", 512 * kMiB, false, false},
    }};
    for (const auto& rule : rules)
        if (rule.name == name) return &rule;
    return nullptr;
}

bool validKey(std::string_view key) {
    if (key.empty() || key.size() > 128 || key.front() == '.') return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_';
        if (!ok) return false;
    }
    // Slashes already failed above; this also refuses inner double dots, so "a.b" passes and
    // "a..b" does not.
    return key.find("..") == std::string_view::npos;
}

std::uint64_t sizeLimit(const BucketRule& bucket, std::string_view) {
    // Clients key every non-video attachment with a picture extension, so the key says nothing
    // about the kind: the bucket's limit is the only one.
    return bucket.maxBytes;
}

ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

std::optional<fs::path> ObjectStore::pathOf(std::string_view bucket, std::string_view key) const {
    if (!findBucket(bucket) || !validKey(key)) return std::nullopt;
    return root_ / std::string(bucket) / std::string(key);
}

bool ObjectStore::exists(std::string_view bucket, std::string_view key) const {
    auto path = pathOf(bucket, key);
    // With an error code, a file system error reads as absent instead of throwing.
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

ObjectStore::Writer::Writer(fs::path target) : target_(std::move(target)) {
    fs::create_directories(target_.parent_path());
    temp_ = target_.parent_path() / (".upload-" + crypto::randomHex(8));
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error("cannot create " + temp_.string());
}

ObjectStore::Writer::~Writer() {
    if (committed_) return;
    out_.close();
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove(temp_, ignored);
}

void ObjectStore::Writer::write(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw std::runtime_error("cannot write " + temp_.string());
    size_ += bytes.size();
}

void ObjectStore::Writer::commit() {
    // Closing flushes buffered bytes, so a full disk may show only here. Throwing before the
    // rename leaves any older object in place and committed_ false, so the destructor removes the
    // temporary file.
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + temp_.string());
    fs::rename(temp_, target_);
    committed_ = true;
}

ObjectStore::Writer ObjectStore::writer(std::string_view bucket, std::string_view key) {
    auto path = pathOf(bucket, key);
    if (!path) throw std::invalid_argument("invalid object address");
    // Writer can be neither copied nor moved; returning it unnamed builds it directly in the
    // caller.
    return Writer(*path);
}

void ObjectStore::write(std::string_view bucket, std::string_view key, std::string_view bytes) {
    auto w = writer(bucket, key);
    w.write(bytes);
    w.commit();
}

bool ObjectStore::copy(std::string_view bucket, std::string_view from, std::string_view to) {
    auto source = pathOf(bucket, from);
    auto target = pathOf(bucket, to);
    // Both keys share one bucket, so an existing source also proves the target's directory exists.
    if (!source || !target || !exists(bucket, from)) return false;
    auto temp = target->parent_path() / (".copy-" + crypto::randomHex(8));
    fs::copy_file(*source, temp);
    fs::rename(temp, *target);
    return true;
}

}  // namespace lumo::files
