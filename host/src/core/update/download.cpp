/*
 * Downloads an update package, checks its signature and opens it, turning failures along the way
 * into Rejections with page text. The signature is obtained first, then the state's running flag
 * is claimed so that one download runs at a time. The HTTP handlers stream chunks into a ".part"
 * file, report progress and watch for a cancel. After the transfer the order matters: close,
 * verify, rename, then open, so a package that fails verification never reaches its final name.
 */
#include "core/update/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>

#include "core/update/http_get.hpp"
#include "core/update/signature.hpp"

namespace lumo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultName = "zuno-update.bin";

std::string errnoText(int code) { return std::system_category().message(code); }

// A cancel seen between chunks; it unwinds out of the transfer.
struct Cancelled {};

// Clears the running flag on every way out, exceptions included. Create it only after the flag has
// been won, or a refused second call would clear the flag of the download still in progress.
class RunningGuard {
public:
    explicit RunningGuard(UpdateDownloadState& state) : state_(state) {}
    ~RunningGuard() { state_.running = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    UpdateDownloadState& state_;
};

// Owns the descriptor of the partial file. The destructor closes it without reporting errors, so
// the success path calls close() to learn of a late write failure.
class PartFile {
public:
    explicit PartFile(const fs::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw Rejection("创建更新文件失败：" + errnoText(errno));
    }
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Throws the errno text.
    void write(std::string_view bytes) {
        // write() may take fewer bytes than offered: if it accepts 4 of 10, the loop goes on with
        // the remaining 6. An interrupted call is simply repeated.
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::system_error(errno, std::system_category());
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void close() {
        // The member becomes -1 before closing, so the destructor cannot close the same number
        // again, even when this throws. EINTR counts as closed because Linux has released the
        // descriptor by then.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) throw std::system_error(errno, std::system_category());
    }

private:
    fs::path path_;
    int fd_ = -1;
};

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::uint8_t percentOf(std::uint64_t downloaded, std::uint64_t total) {
    if (total == 0) return 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The product is capped so it cannot overflow. For example, 50 of 200 bytes gives 5000 / 200 =
    // 25; receiving more than the announced total still gives 100.
    const std::uint64_t scaled = downloaded > kMax / 100 ? kMax : downloaded * 100;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(100, scaled / total));
}

// Sends the first record, then one per percentage change or per interval.
class ProgressThrottle {
public:
    explicit ProgressThrottle(const DownloadEnvironment& env) : env_(env) {}

    void begin(std::uint64_t total) {
        total_ = total;
        send({0, total, 0});
        // No percentage equals -1, so the first chunk is reported even when it is still at 0
        // percent.
        lastPercent_ = -1;
        lastSent_ = env_.now() - std::chrono::seconds(1);
    }
    void advance(std::uint64_t downloaded) {
        const auto percent = percentOf(downloaded, total_);
        const auto now = env_.now();
        if (percent != lastPercent_ || now - lastSent_ >= kProgressInterval) {
            send({downloaded, total_, percent});
            lastPercent_ = percent;
            lastSent_ = now;
        }
    }
    // With an unknown length total_ is 0, so the final size stands in for it: 5000 bytes are
    // reported as 5000 of 5000.
    void finish(std::uint64_t downloaded) { send({downloaded, total_ > 0 ? total_ : downloaded, 100}); }

private:
    void send(const DownloadProgress& record) {
        if (env_.progress) env_.progress(record);
    }
    const DownloadEnvironment& env_;
    std::uint64_t total_ = 0;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point lastSent_;
};

}  // namespace

std::string packageFileName(std::string_view fileName) {
    while (!fileName.empty() && (fileName.back() == '/' || fileName.back() == '\\')) fileName.remove_suffix(1);
    // Keeps the last component, so "a/b\setup.bin/" gives "setup.bin". Blank names, "." and "..",
    // and names holding a NUL fall back to the default, which keeps the target directly inside the
    // update folder.
    const auto cut = fileName.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? fileName : fileName.substr(cut + 1);
    const bool blank = name.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
    if (blank || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return std::string(kDefaultName);
    return std::string(name);
}

std::string downloadUpdate(const std::string& url, const std::string& fileName, UpdateDownloadState& state,
                           const DownloadEnvironment& env) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) throw Rejection("更新地址协议无效");
    // Before anything is fetched: a package without a signature from the manifest is never opened.
    std::string signature;
    try {
        signature = decodeSignature(env.signatureFor(url));
    } catch (const SignatureError& e) {
        throw Rejection(std::string("更新包签名校验失败：") + e.what());
    }

    // The exchange tests and claims in one step, so of two simultaneous calls only one gets past.
    if (state.running.exchange(true)) throw Rejection("已有更新包正在下载");
    const RunningGuard running(state);
    // Clears a cancel left from an earlier download. Doing this before the claim would let a
    // refused call wipe out a cancel meant for the running one.
    state.cancelRequested = false;

    fs::path folder;
    try {
        folder = env.downloadDir() / "zuno-updates";
    } catch (const std::exception& e) {
        throw Rejection(std::string("获取下载目录失败：") + e.what());
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Rejection("创建下载目录失败：" + ec.message());

    const fs::path target = folder / packageFileName(fileName);
    const fs::path partial = fs::path(target.string() + ".part");
    removeQuietly(partial);

    // Stays empty until a response with a status below 400 arrives, which tells the catch blocks
    // below whether there is a partial file to remove.
    std::optional<PartFile> file;
    std::uint64_t downloaded = 0;
    ProgressThrottle progress(env);
    const HttpHandlers handlers{
        .onResponse =
            [&](const HttpResponse& response) {
                if (response.status >= 400) throw Rejection("更新服务器返回错误：" + response.statusText);
                file.emplace(partial);
                progress.begin(response.contentLength.value_or(0));
            },
        .onChunk =
            [&](std::string_view chunk) {
                if (state.cancelRequested) throw Cancelled{};
                try {
                    file->write(chunk);
                } catch (const std::system_error& e) {
                    throw Rejection(std::string("写入更新文件失败：") + e.code().message());
                }
                downloaded += chunk.size();
                progress.advance(downloaded);
            },
    };
    // Closes the file before deleting it and returns the Rejection for the caller to throw.
    auto failWith = [&](const std::string& text) {
        file.reset();
        removeQuietly(partial);
        return Rejection(text);
    };

    try {
        httpGet({.url = url, .accept = "application/octet-stream", .timeLimit = env.timeLimit, .abort = env.abort},
                handlers);
    } catch (const Cancelled&) {
        throw failWith("CANCELLED");
    } catch (const Rejection& e) {
        if (!file) throw;
        throw failWith(e.what());
    } catch (const HttpError& e) {
        switch (e.stage) {
            case HttpError::Stage::Setup: throw Rejection(std::string("初始化下载失败：") + e.what());
            case HttpError::Stage::Connect: throw Rejection(std::string("下载更新失败：") + e.what());
            case HttpError::Stage::Transfer:
                // A cancel is otherwise noticed only when a chunk arrives, so a transfer that
                // breaks off after the request is still reported as cancelled.
                if (state.cancelRequested) throw failWith("CANCELLED");
                throw failWith(std::string("下载中断：") + e.what());
            case HttpError::Stage::Aborted:
                // Leaving the process: the partial file stays where it is.
                throw Rejection(std::string("下载中断：") + e.what());
        }
    }

    try {
        // The file exists here, because httpGet returns normally only after onResponse has run
        // without throwing.
        file->close();
    } catch (const std::system_error& e) {
        throw failWith(std::string("保存更新文件失败：") + e.code().message());
    }
    // Catches a cancel that came after the last chunk.
    if (state.cancelRequested) throw failWith("CANCELLED");

    try {
        verifyFile(partial, signature, env.publicKey);
    } catch (const SignatureError& e) {
        throw failWith(std::string("更新包签名校验失败：") + e.what());
    }

    if (fs::exists(target, ec)) {
        fs::remove(target, ec);
        if (ec) throw Rejection("覆盖旧更新包失败：" + ec.message());
    }
    fs::rename(partial, target, ec);
    if (ec) throw Rejection("保存更新包失败：" + ec.message());

    progress.finish(downloaded);
    const std::string path = target.string();
    try {
        // A failure to open leaves the verified package in place, and the message gives its path
        // so the user can find it.
        env.open(path);
    } catch (const std::exception& e) {
        throw Rejection(std::string("下载完成，但打开安装包失败：") + e.what() + "；文件位置：" + path);
    }
    return path;
}

}  // namespace lumo::update
