/*
 * Appends timestamped lines to a trace file, or does nothing when no file was named.
 */
#include "core/trace.hpp"

#include <chrono>
#include <cstdlib>
#include <iomanip>

namespace lumo {

Trace Trace::fromEnvironment() {
    const char* path = std::getenv("LUMO_HOST_TRACE");
    // Both branches construct the result in place, which is required because the mutex makes Trace
    // impossible to move.
    return path != nullptr && *path != '\0' ? Trace(path) : Trace();
}

Trace::Trace(const std::string& path) : out_(std::in_place, path, std::ios::app) {}

void Trace::write(std::string_view event, std::string_view detail) {
    if (!out_) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    // Keeps lines from different threads whole; endl flushes each one, so it survives a later
    // crash of the process.
    std::lock_guard lock(mutex_);
    *out_ << std::fixed << std::setprecision(3) << ms << ' ' << event << ' ' << detail << std::endl;
}

}  // namespace lumo
