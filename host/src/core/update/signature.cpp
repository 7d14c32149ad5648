/*
 * Checks that a file on disk carries a valid detached signature. The two decoders turn base64 text
 * into raw bytes of the exact length libsodium expects, and verifyFile takes those bytes together
 * with the file's path. The file is mapped into memory for the duration of the check. Failures on
 * the way surface as SignatureError, and a normal return from verifyFile is the only sign of
 * success.
 */
#include "core/update/signature.hpp"

#include "core/base64.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lumo::update {

namespace {

void initializeSodium() {
    // The static runs sodium_init once, even with concurrent callers, and keeps its result, so
    // after a failure later calls throw as well. A positive result means it was already
    // initialised, hence the test for negative values only.
    static const int ready = sodium_init();
    if (ready < 0) throw SignatureError("加密库初始化失败");
}

std::string errnoText(int code) { return std::system_category().message(code); }

// The package is mapped rather than read: it may be hundreds of megabytes.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw SignatureError("无法读取更新包：" + errnoText(errno));
        struct stat info {};
        if (::fstat(fd_, &info) != 0) throw SignatureError("无法读取更新包：" + errnoText(errno));
        size_ = static_cast<std::size_t>(info.st_size);
        // mmap rejects a length of zero, so an empty file keeps data_ null and skips the mapping.
        if (size_ == 0) return;
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (data == MAP_FAILED) throw SignatureError("无法读取更新包：" + errnoText(errno));
        data_ = static_cast<const unsigned char*>(data);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would unmap the same region and close the same descriptor a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Gives an empty file a non-null pointer to go with its size of 0.
    const unsigned char* data() const { return data_ != nullptr ? data_ : reinterpret_cast<const unsigned char*>(""); }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

std::string decodePublicKey(std::string_view base64) {
    auto key = fromBase64(base64);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) throw SignatureError("内置公钥无效");
    return *key;
}

std::string decodeSignature(std::string_view base64) {
    auto signature = fromBase64(base64);
    if (!signature || signature->size() != crypto_sign_BYTES) throw SignatureError("签名格式无效");
    return *signature;
}

void verifyFile(const std::filesystem::path& file, const std::string& signature, const std::string& publicKey) {
    initializeSodium();
    // The libsodium call takes the signature and key as bare pointers without lengths, so a
    // shorter string would be read past its end.
    if (signature.size() != crypto_sign_BYTES) throw SignatureError("签名格式无效");
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) throw SignatureError("内置公钥无效");
    const MappedFile package(file);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()), package.data(),
                                    package.size(), reinterpret_cast<const unsigned char*>(publicKey.data())) != 0)
        throw SignatureError("签名与更新包不符");
}

}  // namespace lumo::update
