#pragma once
// Diagnostics for tests and benchmarks: when LUMO_HOST_TRACE names a file, lines
// "<unix-ms> <event> <detail>" (start-up steps, window events, bridge calls) are appended to it.

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

class Trace {
public:
    static Trace fromEnvironment();
    Trace() = default;
    explicit Trace(const std::string& path);

    void write(std::string_view event, std::string_view detail);

private:
    std::optional<std::ofstream> out_;
    std::mutex mutex_;
};

}  // namespace lumo
