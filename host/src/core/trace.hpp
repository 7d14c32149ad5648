#pragma once
// Diagnostics for tests and benchmarks: when LUMO_HOST_TRACE names a file, window
// lifecycle lines "<unix-ms> <event> <label>" are appended to it.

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
