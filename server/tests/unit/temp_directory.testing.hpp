#pragma once

// A directory of the test's own under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <random>
#include <string>

namespace lumo::testing {

class TempDirectory {
public:
    explicit TempDirectory(const std::string& name) {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("lumo-" + name + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace lumo::testing
