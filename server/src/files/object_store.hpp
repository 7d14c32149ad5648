#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::files {

struct BucketRule {
    std::string_view name;
    std::uint64_t maxBytes;
    bool ownerKeyed;  // the key must be the uploader's user id (avatars, banners)
    bool userWritable;
};

inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kImageLimit = 10 * kMiB;
inline constexpr std::uint64_t kFileLimit = 50 * kMiB;
// Clients check attachments by whole KiB, so a file may pass theirs with up to 1023 bytes over.
inline constexpr std::uint64_t kChatFileLimit = kFileLimit + 1023;

const BucketRule* findBucket(std::string_view name);

// Object keys are flat names: letters, digits, '.', '-', '_'; no leading dot.
bool validKey(std::string_view key);
// The size limit for one object in the bucket.
std::uint64_t sizeLimit(const BucketRule& bucket, std::string_view key);

// Objects as files under DATA/objects/BUCKET/KEY.
class ObjectStore {
public:
    explicit ObjectStore(std::filesystem::path root);

    // nullopt for an unknown bucket or an invalid key.
    std::optional<std::filesystem::path> pathOf(std::string_view bucket, std::string_view key) const;
    bool exists(std::string_view bucket, std::string_view key) const;
    // Written to a temporary file and renamed, so readers never see half an object.
    void write(std::string_view bucket, std::string_view key, std::string_view bytes);
    // A copy that lives on whatever happens to the original; false when there is no original.
    bool copy(std::string_view bucket, std::string_view from, std::string_view to);

    // An object written piece by piece; it appears only at commit(), and a
    // writer dropped before that leaves nothing behind.
    class Writer {
    public:
        Writer(std::filesystem::path target);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        void write(std::string_view bytes);
        std::uint64_t size() const { return size_; }
        void commit();

    private:
        std::filesystem::path target_;
        std::filesystem::path temp_;
        std::ofstream out_;
        std::uint64_t size_ = 0;
        bool committed_ = false;
    };
    Writer writer(std::string_view bucket, std::string_view key);

private:
    std::filesystem::path root_;
};

}  // namespace lumo::files
