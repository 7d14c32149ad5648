#pragma once
// Semantic versions (major.minor.patch[-pre][+build]) and their precedence, as the update check compares them.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::update {

// what() is the reason the text is not a version.
class SemVerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;
    std::vector<std::string> build;
};

// The whole text must be a version: no white space, no leading "v", no leading zeros in numbers.
SemVer parseSemVer(std::string_view text);

// Negative, zero or positive: major, minor, patch numerically; a release above its pre-releases;
// pre-release identifiers numerically when both are numbers, numbers below words, otherwise as text,
// the longer list winning a tie; build metadata the same way as the last tie-break (none lowest).
int compareSemVer(const SemVer& a, const SemVer& b);

}  // namespace lumo::update
