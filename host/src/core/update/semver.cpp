/*
 * Turns version text into three numbers and two identifier lists, and puts parsed versions in
 * order. Parsing peels the text from the right: the build part first, then the pre-release part,
 * and what remains is split at its dots. A malformed piece throws SemVerError at once, so a caller
 * gets a complete value or none. Comparison works on the parsed fields alone and stops at the
 * first difference.
 */
#include "core/update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace lumo::update {

namespace {

bool isDigits(std::string_view s) {
    // The empty test is needed because all_of is true for an empty range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::uint64_t number(std::string_view part, const char* what) {
    if (part.empty()) throw SemVerError(std::string("缺少") + what);
    if (!isDigits(part)) throw SemVerError(std::string(what) + "不是数字：" + std::string(part));
    if (part.size() > 1 && part[0] == '0') throw SemVerError(std::string(what) + "不能以 0 开头：" + std::string(part));
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Text made only of digits can still overflow: 18446744073709551615 fits, while one more makes
    // from_chars report an error.
    if (ec != std::errc() || end != part.data() + part.size())
        throw SemVerError(std::string(what) + "超出范围：" + std::string(part));
    return value;
}

std::vector<std::string> identifiers(std::string_view text, const char* what, bool numbersStrict) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view id =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A trailing dot ends up here too: "rc." yields "rc", then start equals the text's length
        // and the last identifier is empty.
        if (id.empty()) throw SemVerError(std::string(what) + "含有空标识");
        if (!std::all_of(id.begin(), id.end(), isIdentifierChar))
            throw SemVerError(std::string(what) + "含有无效字符：" + std::string(id));
        // Pre-release lists are read strictly and build lists are not, so "-rc.01" is refused
        // while "+01" is kept as written.
        if (numbersStrict && isDigits(id) && id.size() > 1 && id[0] == '0')
            throw SemVerError(std::string(what) + "的数字标识不能以 0 开头：" + std::string(id));
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// Numbers compare by value (a longer run of digits after leading zeros is larger), then by spelling.
int compareIdentifier(const std::string& a, const std::string& b) {
    const bool an = isDigits(a), bn = isDigits(b);
    if (an && bn) {
        const auto strip = [](const std::string& s) {
            return std::string_view(s).substr(std::min(s.find_first_not_of('0'), s.size()));
        };
        const auto sa = strip(a), sb = strip(b);
        // Comparing digit strings by length avoids converting them, so identifiers too long for 64
        // bits still order correctly: "10" beats "9" on length, and "007" and "7" both strip to
        // "7" and fall through to the spelling.
        if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
        if (const int c = sa.compare(sb); c != 0) return c;
        return a.compare(b);
    }
    if (an != bn) return an ? -1 : 1;
    // Byte order makes upper case sort before lower case, so "RC" is below "beta".
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compareIdentifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (const int c = compareIdentifier(a[i], b[i]); c != 0) return c;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Compares with < instead of subtracting, since a difference of unsigned values would wrap.
template <typename T>
int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

SemVer parseSemVer(std::string_view text) {
    if (text.empty()) throw SemVerError("版本号为空");
    SemVer v;
    std::string_view core = text;
    // The build part must go first because it may contain '-': in "1.2.3+a-b" the dash belongs to
    // the build identifier, not to a pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = identifiers(core.substr(plus + 1), "构建信息", false);
        core = core.substr(0, plus);
    }
    // Only the first dash separates; later ones stay in the identifiers, so "1.0.0-a-b" has the
    // single identifier "a-b".
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = identifiers(core.substr(dash + 1), "预发布标识", true);
        core = core.substr(0, dash);
    }
    const auto first = core.find('.');
    const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    // The major number is still checked here, so "x" is reported as a bad number and "1" as
    // lacking a minor version.
    if (first == std::string_view::npos) {
        v.major = number(core, "主版本号");
        throw SemVerError("缺少次版本号");
    }
    v.major = number(core.substr(0, first), "主版本号");
    if (second == std::string_view::npos) {
        v.minor = number(core.substr(first + 1), "次版本号");
        throw SemVerError("缺少修订号");
    }
    v.minor = number(core.substr(first + 1, second - first - 1), "次版本号");
    v.patch = number(core.substr(second + 1), "修订号");
    return v;
}

int compareSemVer(const SemVer& a, const SemVer& b) {
    if (const int c = order(a.major, b.major); c != 0) return c;
    if (const int c = order(a.minor, b.minor); c != 0) return c;
    if (const int c = order(a.patch, b.patch); c != 0) return c;
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    if (const int c = compareIdentifiers(a.pre, b.pre); c != 0) return c;
    return compareIdentifiers(a.build, b.build);
}

}  // namespace lumo::update
