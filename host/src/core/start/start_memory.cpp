#include "core/start/start_memory.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lumo {

namespace {

constexpr const char* kKey = "endsAtSignIn";

}  // namespace

StartMemory::StartMemory(std::string file) : file_(std::move(file)) {
    if (file_.empty()) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    const auto kept = nlohmann::json::parse(text.str(), nullptr, false);
    if (kept.is_object() && kept.contains(kKey) && kept[kKey].is_boolean()) endsAtSignIn_ = kept[kKey].get<bool>();
}

bool StartMemory::remember(bool endsAtSignIn) {
    if (file_.empty()) {
        endsAtSignIn_ = endsAtSignIn;
        return false;
    }
    if (endsAtSignIn == endsAtSignIn_) return true;
    std::error_code ec;
    const std::filesystem::path file(file_);
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written aside and renamed over, so a start never reads half a file.
    const std::filesystem::path aside = file_ + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{kKey, endsAtSignIn}}.dump() << '\n';
        if (!out.flush()) {
            std::filesystem::remove(aside, ec);
            return false;
        }
    }
    std::filesystem::rename(aside, file, ec);
    if (ec) {
        std::filesystem::remove(aside, ec);
        return false;
    }
    endsAtSignIn_ = endsAtSignIn;
    return true;
}

}  // namespace lumo
