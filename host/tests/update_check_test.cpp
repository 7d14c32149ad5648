// Version precedence and what a manifest gives the page (UpdateInfo), without a network.
#include <gtest/gtest.h>

#include "core/update/manifest.hpp"
#include "core/update/semver.hpp"

namespace lumo::update {
namespace {

// Two versions of which the first must rank strictly below the second.
struct Order {
    const char* lower;
    const char* higher;
};

class SemVerOrder : public ::testing::TestWithParam<Order> {};

// Comparing both ways catches a comparison that answers the same whichever side comes first.
TEST_P(SemVerOrder, RanksTheHigherAboveTheLowerBothWays) {
    const auto lower = parseSemVer(GetParam().lower);
    const auto higher = parseSemVer(GetParam().higher);
    EXPECT_LT(compareSemVer(lower, higher), 0);
    EXPECT_GT(compareSemVer(higher, lower), 0);
}

// Numbers compare as numbers, so 3.2.9 is below 3.10.0 and beta.2 below beta.11. A prerelease
// ranks below its release, and a numeric identifier below a textual one. Build information counts
// as well: 3.2.0 is below 3.2.0+build.1. The last pair ends at 2^64 - 1, the largest unsigned
// 64-bit value.
INSTANTIATE_TEST_SUITE_P(Precedence, SemVerOrder,
                         ::testing::Values(Order{"3.2.0", "3.3.0"}, Order{"3.2.0", "3.2.1"}, Order{"3.2.9", "3.10.0"},
                                           Order{"9.9.9", "10.0.0"}, Order{"3.2.0-beta.1", "3.2.0"},
                                           Order{"1.0.0-alpha", "1.0.0-alpha.1"},
                                           Order{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                           Order{"1.0.0-beta.2", "1.0.0-beta.11"}, Order{"1.0.0-beta", "1.0.0-rc.1"},
                                           Order{"1.0.0-1", "1.0.0-a"}, Order{"3.2.0", "3.2.0+build.1"},
                                           Order{"3.2.0+build.2", "3.2.0+build.10"},
                                           Order{"18446744073709551614.0.0", "18446744073709551615.0.0"}));

// Build information takes part in the order, so it has to match too for a result of 0.
TEST(SemVer, EqualVersionsCompareEqual) {
    EXPECT_EQ(compareSemVer(parseSemVer("3.2.0"), parseSemVer("3.2.0")), 0);
    EXPECT_EQ(compareSemVer(parseSemVer("1.0.0-rc.1+x"), parseSemVer("1.0.0-rc.1+x")), 0);
}

struct Invalid {
    const char* text;
    const char* reason;
};

class SemVerInvalid : public ::testing::TestWithParam<Invalid> {};

// FAIL returns from the test and does not throw, so the catch block cannot swallow it.
TEST_P(SemVerInvalid, IsRejectedWithItsReason) {
    try {
        parseSemVer(GetParam().text);
        FAIL() << GetParam().text << " was accepted";
    } catch (const SemVerError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().reason) << GetParam().text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SemVerInvalid,
    ::testing::Values(Invalid{"3.3", "缺少修订号"}, Invalid{"3", "缺少次版本号"}, Invalid{"", "版本号为空"},
                      Invalid{"v3.3.0", "主版本号不是数字：v3"}, Invalid{" 3.3.0", "主版本号不是数字： 3"},
                      Invalid{"3.3.0 ", "修订号不是数字：0 "}, Invalid{"03.3.0", "主版本号不能以 0 开头：03"},
                      Invalid{"3..0", "缺少次版本号"}, Invalid{"3.3.0.1", "修订号不是数字：0.1"},
                      Invalid{"3.3.0-", "预发布标识含有空标识"}, Invalid{"3.3.0-a..b", "预发布标识含有空标识"},
                      Invalid{"3.3.0-01", "预发布标识的数字标识不能以 0 开头：01"},
                      Invalid{"3.3.0-a_b", "预发布标识含有无效字符：a_b"}, Invalid{"3.3.0+", "构建信息含有空标识"},
                      Invalid{"18446744073709551616.0.0", "主版本号超出范围：18446744073709551616"}));

// Identifiers stay text, so "007" keeps its zeros; leading zeros are refused in numeric prerelease
// identifiers but allowed in build information.
TEST(SemVer, ReadsEveryPart) {
    const auto v = parseSemVer("1.22.333-rc.1+build.007");
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.minor, 22u);
    EXPECT_EQ(v.patch, 333u);
    EXPECT_EQ(v.pre, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v.build, (std::vector<std::string>{"build", "007"}));
}

// A fixed key makes the platform cases give the same result on every machine that runs them.
const std::vector<std::string> kKeys{"linux-x86_64"};

// The current version is 3.2.0 throughout, so "available" in the cases below means newer than
// that.
UpdateCheck check(const char* manifest) { return readManifest(Json::parse(manifest), "3.2.0", kKeys); }

// Comparing the whole object also proves that "extra" is dropped. Both leading v's are removed
// from the version, and "pub_date" comes out as "published_at".
TEST(Manifest, BuildsTheUpdateInfoWithExactlyItsKeys) {
    const auto c = check(
        R"({"version": "vv3.3.0", "notes": "新版本", "url": "https://x/a.deb", "pub_date": "2024-06-01", "extra": 1})");
    EXPECT_EQ(c.info, Json::parse(R"({"current_version": "3.2.0", "latest_version": "3.3.0", "available": true,
        "notes": "新版本", "url": "https://x/a.deb", "published_at": "2024-06-01"})"));
}

// expected is itself JSON text: "null" stands for a JSON null, while a string needs its own
// quotes.
struct ManifestCase {
    const char* name;
    const char* manifest;
    const char* key;
    const char* expected;  // JSON of info[key]
};

class ManifestField : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestField, Reads) {
    EXPECT_EQ(check(GetParam().manifest).info.at(GetParam().key), Json::parse(GetParam().expected))
        << GetParam().manifest;
}

// A platform entry's url wins over the top-level one, but an absent or non-text url falls back to
// it. "pub_date" decides as soon as it is present: the number 5 gives null even though
// "published_at" holds text. Unusable notes become an empty string, whereas an unusable url or
// date becomes null. 3.2.0+1 is offered as an update because build information ranks above none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestField,
    ::testing::Values(
        ManifestCase{"same", R"({"version": "3.2.0"})", "available", "false"},
        ManifestCase{"prerelease", R"({"version": "3.2.0-beta.1"})", "available", "false"},
        ManifestCase{"build", R"({"version": "3.2.0+1"})", "available", "true"},
        ManifestCase{"older", R"({"version": "v3.1.9"})", "available", "false"},
        ManifestCase{"platform", R"({"version": "3.3.0", "url": "A", "platforms": {"linux-x86_64": {"url": "B"}}})",
                     "url", R"("B")"},
        ManifestCase{"platformNoUrl", R"({"version": "3.3.0", "url": "A", "platforms": {"linux-x86_64": {}}})", "url",
                     R"("A")"},
        ManifestCase{"platformUrlNotText",
                     R"({"version": "3.3.0", "url": "A", "platforms": {"linux-x86_64": {"url": 5}}})", "url", R"("A")"},
        ManifestCase{"otherPlatform", R"({"version": "3.3.0", "platforms": {"windows-x86_64": {"url": "W"}}})", "url",
                     "null"},
        ManifestCase{"urlNotText", R"({"version": "3.3.0", "url": 7})", "url", "null"},
        ManifestCase{"notesNotText", R"({"version": "3.3.0", "notes": ["a"]})", "notes", R"("")"},
        ManifestCase{"pubDateNumber", R"({"version": "3.3.0", "pub_date": 5, "published_at": "P"})", "published_at",
                     "null"},
        ManifestCase{"publishedAt", R"({"version": "3.3.0", "published_at": "P"})", "published_at", R"("P")"},
        ManifestCase{"publishedAtNotText", R"({"version": "3.3.0", "published_at": 1})", "published_at", "null"},
        ManifestCase{"leadingVs", R"({"version": "vvv3.3.0"})", "latest_version", R"("3.3.0")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Url and signature are taken from the same place. With a platform url B the top-level signature
// is ignored, even if the entry has none of its own; an entry for another platform leaves the
// top-level pair in force.
TEST(Manifest, TakesTheSignatureThatCameWithTheChosenUrl) {
    auto c = check(R"({"version": "3.3.0", "url": "A", "signature": "top",
                       "platforms": {"linux-x86_64": {"url": "B", "signature": "mine"}}})");
    EXPECT_EQ(c.url, "B");
    EXPECT_EQ(c.signature, "mine");
    c = check(R"({"version": "3.3.0", "url": "A", "signature": "top", "platforms": {"linux-x86_64": {"url": "B"}}})");
    EXPECT_EQ(c.url, "B");
    EXPECT_EQ(c.signature, std::nullopt) << "the top-level signature signs A, not B";
    c = check(
        R"({"version": "3.3.0", "url": "A", "signature": "top", "platforms": {"windows-x86_64": {"url": "W", "signature": "w"}}})");
    EXPECT_EQ(c.url, "A");
    EXPECT_EQ(c.signature, "top");
}

struct Refusal {
    const char* manifest;
    const char* text;
};

class ManifestRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(ManifestRefused, WithThePageText) {
    try {
        check(GetParam().manifest);
        FAIL() << GetParam().manifest << " was accepted";
    } catch (const Rejection& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().text);
    }
}

// A version that is absent, is not text, or sits in a manifest that is no object gives the same
// message. A malformed one gets a prefix followed by the parser's reason, so "3.3" reports the
// missing patch number.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestRefused,
                         ::testing::Values(Refusal{R"({"notes": "x"})", "更新清单缺少 version 字段"},
                                           Refusal{R"({"version": 3})", "更新清单缺少 version 字段"},
                                           Refusal{R"(["3.3.0"])", "更新清单缺少 version 字段"},
                                           Refusal{R"({"version": "3.3"})", "版本号格式错误：缺少修订号"},
                                           Refusal{R"({"version": " 3.3.0"})",
                                                   "版本号格式错误：主版本号不是数字： 3"}));

// The manifest here is valid and "3.2" lacks its patch number, so the prefix has to blame the
// running version, not the manifest.
TEST(Manifest, AnUnparsableCurrentVersionIsNamedAsSuch) {
    try {
        readManifest(Json::parse(R"({"version": "3.3.0"})"), "3.2", kKeys);
        FAIL();
    } catch (const Rejection& e) {
        EXPECT_EQ(std::string(e.what()), "当前版本号格式错误：缺少修订号");
    }
}

// The exact key is known only for 64-bit x86 Linux; elsewhere the test just requires that there is
// one.
TEST(Manifest, ThisBuildLooksUpItsOwnPlatformKey) {
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(platformKeys(), std::vector<std::string>{"linux-x86_64"});
#else
    EXPECT_FALSE(platformKeys().empty());
#endif
}

}  // namespace
}  // namespace lumo::update
