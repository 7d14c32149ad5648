// The three update commands through the bridge, on the fake platform, against a scripted HTTP server.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>

#include "core/update/update_key.hpp"
#include "support/http_server.hpp"
#include "test_support.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::HttpServer;
using testing::Reply;

// Signs with the pair this build trusts (generated into the build directory); empty when the build
// was given another public key.
std::string signWithBuildKey(const std::string& bytes) {
    // A missing key file leaves `text` empty, which ends in the same empty result as an
    // undecodable key, so callers have one case to check.
    std::ifstream in(fs::path(LUMO_UPDATE_KEY_DIR) / "update-signing.key");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    std::size_t length = 0;
    // libsodium must be initialised before its other calls. It returns 1 when that was already
    // done, so just a negative value is a failure. The "\n" argument lets the decoder skip line
    // breaks in the key file, and the length check turns away a key shorter than the buffer.
    if (sodium_init() < 0 || text.empty() ||
        sodium_base642bin(secret, sizeof secret, text.data(), text.size(), "\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != sizeof secret)
        return {};
    char publicKey[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    // A libsodium secret key is the seed followed by the public key, so the public half can be
    // read from the secret at offset `crypto_sign_SEEDBYTES`. Comparing it with the key built into
    // the host tells whether a signature made here would be accepted.
    sodium_bin2base64(publicKey, sizeof publicKey, secret + crypto_sign_SEEDBYTES, crypto_sign_PUBLICKEYBYTES,
                      sodium_base64_VARIANT_ORIGINAL);
    if (update::kUpdatePublicKey != publicKey) return {};
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         secret);
    char out[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    // The encoded length counts the terminating zero that libsodium writes, so the array can be
    // returned as a C string.
    sodium_bin2base64(out, sizeof out, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
    return out;
}

// Well-formed (64 bytes) but signing nothing: for downloads that end before their bytes are verified.
constexpr const char* kUnverifiedSignature =
    "c2lnbmF0dXJlIG9mIDY0IGJ5dGVzIGZvciBhIHRlc3QgdGhhdCBuZXZlciB2ZXJpZmllcyBpdCwgcmVhbGx5IQ==";

// Members are destroyed in reverse order, so `host` goes before the `server` it may still be
// talking to. Keep them declared in this order.
class UpdateCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart. `Downloads` is only named here, not
        // created, so a test can tell from the absence of `folder()` that a download never got as
        // far as making it.
        root = fs::temp_directory_path() / ("lumo-update-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        host.fake.downloads = (root / "Downloads").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // The default for "ok" is true, so a reply without that field fails the expectation as well. A
    // missing "error" comes back as an empty string and then differs from the text the caller
    // expects.
    std::string rejected(const std::string& cmd, Json args) {
        const Json r = host.invoke("main", cmd, std::move(args));
        EXPECT_EQ(r.value("ok", true), false) << r.dump();
        return r.value("error", std::string());
    }
    // Publishes a package and a manifest naming it for this platform, signed as given.
    Json check(const std::string& package, const std::string& signature) {
        // The top-level "url" is a decoy: the platform entry has to win over it. The leading "v"
        // of the version has to be gone from the result, which reports 3.3.0.
        Json manifest = {{"version", "v3.3.0"},
                         {"notes", "说明"},
                         {"url", server.url("/other.bin")},
                         {"platforms", {{"linux-x86_64", {{"url", server.url("/p/lumo-im_3.3.0_amd64.deb")}}}}}};
        // An empty argument leaves the field out altogether instead of writing an empty signature.
        if (!signature.empty()) manifest["platforms"]["linux-x86_64"]["signature"] = signature;
        server.on("/app/update.json", Reply::body(manifest.dump()));
        server.on("/p/lumo-im_3.3.0_amd64.deb", Reply::body(package));
        return host.resolved("main", "check_for_update", {{"manifestUrl", server.url("/app/update.json")}});
    }
    // Gives the payloads sent to one channel, in delivery order. It reads the deliveries anew on
    // each call, so it can serve as a condition inside `runUntil`.
    std::vector<Json> channelMessages(std::int64_t id) {
        std::vector<Json> out;
        for (const auto& d : host.fake.deliveries) {
            const Json j = Json::parse(d.json);
            if (j.value("kind", "") == "channel" && j.value("id", -1) == id) out.push_back(j["payload"]);
        }
        return out;
    }
    fs::path folder() const { return root / "Downloads" / "zuno-updates"; }

    fs::path root;
    HttpServer server;
    testing::HostFixture host;
};

TEST_F(UpdateCommands, CheckThenDownloadOpensTheVerifiedPackage) {
    const std::string package(70000, 'p');
    const std::string signature = signWithBuildKey(package);
    // Without the matching secret key no acceptable signature can be made, so the test is skipped,
    // not failed.
    if (signature.empty()) GTEST_SKIP() << "this build was given a public key without its pair";
    const Json info = check(package, signature);
    EXPECT_EQ(info, (Json{{"current_version", "3.2.0"},
                          {"latest_version", "3.3.0"},
                          {"available", true},
                          {"notes", "说明"},
                          {"url", server.url("/p/lumo-im_3.3.0_amd64.deb")},
                          {"published_at", nullptr}}));
    EXPECT_EQ(server.requests().at(0).accept, "application/json");

    // The address must be the one the check returned, since `download_update` refuses addresses
    // that no manifest offered. Channel 7 is an arbitrary id by which the progress records are
    // found again.
    const Json path =
        host.resolved("main", "download_update",
                      {{"url", info["url"]}, {"fileName", "lumo-im_3.3.0_amd64.deb"}, {"onEvent", {{"__channel", 7}}}});
    EXPECT_EQ(path, (folder() / "lumo-im_3.3.0_amd64.deb").string());
    EXPECT_EQ(host.fake.openedPaths, std::vector<std::string>{path.get<std::string>()});
    // The records travel apart from the command's reply, so the test waits for them instead of
    // expecting them to be there already.
    ASSERT_TRUE(host.fake.runUntil([&] { return channelMessages(7).size() >= 2; }, std::chrono::seconds(30)));
    const auto records = channelMessages(7);
    EXPECT_EQ(records.front(), Json::parse(R"({"downloaded": 0, "total": 70000, "percent": 0})"));
    EXPECT_EQ(records.back(), Json::parse(R"({"downloaded": 70000, "total": 70000, "percent": 100})"));
}

TEST_F(UpdateCommands, APackageWhoseManifestCarriedNoSignatureIsNeverFetched) {
    // The address itself is offered by the manifest, so the first refusal below can come only from
    // the missing signature. The second one uses an address the manifest did not name.
    const Json info = check("package", "");
    EXPECT_EQ(
        rejected("download_update", {{"url", info["url"]}, {"fileName", "a.deb"}, {"onEvent", {{"__channel", 1}}}}),
        "更新包签名校验失败：更新清单未提供签名");
    EXPECT_EQ(
        rejected("download_update",
                 {{"url", server.url("/p/never-offered.deb")}, {"fileName", "a.deb"}, {"onEvent", {{"__channel", 1}}}}),
        "更新包签名校验失败：下载地址不是更新清单提供的地址");
    // Both refusals come before any traffic: the manifest is the only thing requested, and the
    // updates folder is not even created.
    for (const auto& r : server.requests()) EXPECT_EQ(r.target, "/app/update.json");
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(UpdateCommands, CheckFailuresCarryTheirPrefixes) {
    server.on("/broken", {.status = 500, .reason = "Internal Server Error", .chunks = {"x"}, .contentLength = 1});
    server.on("/text", Reply::body("<html>"));
    server.on("/noversion", Reply::body(R"({"notes": "x"})"));
    std::string gone;
    {
        // The server is gone at the end of this scope, which leaves a well-formed address for the
        // connection failure below.
        HttpServer closed;
        gone = closed.url("/app/update.json");
    }
    EXPECT_EQ(rejected("check_for_update", {{"manifestUrl", "  \t "}}), "尚未配置更新地址");
    EXPECT_EQ(rejected("check_for_update", {{"manifestUrl", server.url("/broken")}}),
              "更新服务器返回错误：HTTP 500 Internal Server Error");
    // Just the prefix is compared where the rest of the message is detail about the particular
    // failure.
    EXPECT_TRUE(rejected("check_for_update", {{"manifestUrl", server.url("/text")}}).starts_with("更新清单格式错误："));
    EXPECT_EQ(rejected("check_for_update", {{"manifestUrl", server.url("/noversion")}}), "更新清单缺少 version 字段");
    EXPECT_TRUE(rejected("check_for_update", {{"manifestUrl", gone}}).starts_with("无法连接更新服务器："));
    EXPECT_TRUE(
        rejected("check_for_update", {{"manifestUrl", "file:///etc/hostname"}}).starts_with("无法连接更新服务器："))
        << "only http and https are spoken";
}

TEST_F(UpdateCommands, CancelStopsARunningDownloadWhichRefusesASecondOne) {
    const Json info = check("0123456789", kUnverifiedSignature);
    // Replaces the route that `check` set up. A gated reply holds its chunks back until
    // `release()`, so the test decides how far the transfer gets.
    server.on("/p/lumo-im_3.3.0_amd64.deb", {.chunks = {"01234", "56789"}, .contentLength = 10, .gated = true});
    std::optional<Json> reply;
    // Sent without waiting for the answer, because the reply comes when the download ends and the
    // test has to act while it runs. `reply` stays empty until then.
    host.fake.sendFromPage(
        "main",
        Json{{"nonce", host.nonce()},
             {"cmd", "download_update"},
             {"args", {{"url", info["url"]}, {"fileName", "x.deb"}, {"onEvent", {{"__channel", 3}}}}}}
            .dump(),
        [&](std::string r) { reply = Json::parse(r); });
    server.release();
    ASSERT_TRUE(host.fake.runUntil(
        [&] {
            const auto records = channelMessages(3);
            return !records.empty() && records.back()["downloaded"] == 5;
        },
        std::chrono::seconds(30)));
    // Another file name and channel make no difference: one running download blocks the next.
    EXPECT_EQ(
        rejected("download_update", {{"url", info["url"]}, {"fileName", "y.deb"}, {"onEvent", {{"__channel", 4}}}}),
        "已有更新包正在下载");
    // The cancel command itself succeeds with null. That the download was cancelled is told by the
    // reply to the first command.
    EXPECT_EQ(host.resolved("main", "cancel_update_download"), nullptr);
    server.release();
    ASSERT_TRUE(host.fake.runUntil([&] { return reply.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*reply, (Json{{"ok", false}, {"error", "CANCELLED"}}));
    // `is_empty` throws on a missing path, so this also shows that the folder was made and that
    // the partial file in it was deleted.
    EXPECT_TRUE(fs::is_empty(folder()));
    EXPECT_TRUE(host.fake.openedPaths.empty());
}

TEST_F(UpdateCommands, QuittingDoesNotWaitForADownloadAndKeepsItsPartialFile) {
    const Json info = check("0123456789", kUnverifiedSignature);
    server.on("/p/lumo-im_3.3.0_amd64.deb", {.chunks = {"01234", "56789"}, .contentLength = 10, .gated = true});
    host.fake.sendFromPage(
        "main",
        Json{{"nonce", host.nonce()},
             {"cmd", "download_update"},
             {"args", {{"url", info["url"]}, {"fileName", "x.deb"}, {"onEvent", {{"__channel", 3}}}}}}
            .dump(),
        [](std::string) {});
    server.release();
    ASSERT_TRUE(host.fake.runUntil(
        [&] {
            const auto records = channelMessages(3);
            return !records.empty() && records.back()["downloaded"] == 5;
        },
        std::chrono::seconds(30)));
    // The second chunk is not released, so the transfer is stalled here and the shutdown has to
    // break it off by itself.
    host.app.reset();  // returns only once the download has stopped
    // Unlike a cancel, quitting leaves the `.part` file with the 5 bytes that had arrived.
    std::ifstream part(folder() / "x.deb.part");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(part)), {}), "01234");
}

}  // namespace
}  // namespace lumo
