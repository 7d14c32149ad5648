/*
 * Keeps sound files on disk equal to the embedded bytes. A copy is compared in full and rewritten
 * only when it differs or cannot be read.
 */
#include "core/sound/sound_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lumo {

namespace {

bool holds(const std::string& path, std::string_view bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string current{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return current == bytes;
}

[[noreturn]] void failWith(int error) { throw SoundFileError(std::strerror(error)); }

// Written beside the copy and renamed over it, so a concurrent reader never sees half a file.
void replace(const std::string& path, std::string_view bytes) {
    // The process id keeps two host processes from writing to the same temporary file. It lies in
    // the target's directory because rename cannot cross file systems.
    const std::string part = path + "." + std::to_string(::getpid()) + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) failWith(errno);
    std::size_t done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from the count done; an
    // interrupted call is simply repeated.
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close and unlink may overwrite errno.
            const int error = errno;
            ::close(fd);
            ::unlink(part.c_str());
            failWith(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Close can report a delayed write error, so it is checked before the rename; on failure the
    // old copy stays in place.
    if (::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        failWith(error);
    }
}

}  // namespace

std::string soundCopyPath(const std::string& dir, std::string_view name) {
    return dir + "/zuno-im-" + std::string(name) + ".mp3";
}

std::string ensureSoundCopy(const std::string& dir, std::string_view name, std::string_view bytes) {
    const auto path = soundCopyPath(dir, name);
    if (!holds(path, bytes)) replace(path, bytes);
    return path;
}

}  // namespace lumo
