/*
 * Creates a directory under a given base and checks that it belongs to the current user before its
 * path is handed back. The base and its parents come first, then the final directory is inspected
 * without following links. Its mode is tightened last, once type and owner have passed.
 */
#include "platform/gtk/private_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.hpp"

namespace lumo::platform {

namespace {

[[noreturn]] void failAt(const std::string& path, int error) {
    throw PlatformError(path + "：" + std::strerror(error));
}

void makeDir(const std::string& path, mode_t mode) {
    // EEXIST counts as success, so existing parents and repeated calls pass.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) failAt(path, errno);
}

void makeParents(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b" makes "/a" here and "/a/b" after the loop.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        makeDir(path.substr(0, slash), 0700);
    makeDir(path, 0700);
}

}  // namespace

std::string ensurePrivateDir(const std::string& base) {
    if (base.empty() || base.front() != '/') throw PlatformError("不是绝对路径：" + base);
    makeParents(base);
    const std::string dir = base + "/lumo-im";
    makeDir(dir, 0700);
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) failAt(dir, errno);
    // A link or another user's directory planted there is never written into.
    if (!S_ISDIR(info.st_mode)) throw PlatformError(dir + " 不是目录");
    if (info.st_uid != ::geteuid()) throw PlatformError(dir + " 属于其他用户");
    if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) failAt(dir, errno);
    return dir;
}

}  // namespace lumo::platform
