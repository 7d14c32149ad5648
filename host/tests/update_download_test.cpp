// The package download against a scripted HTTP server: progress, cancel, failures, signatures, names.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "core/update/download.hpp"
#include "core/update/signature.hpp"
#include "support/http_server.hpp"

namespace lumo::update {
namespace {

namespace fs = std::filesystem;
using testing::HttpServer;
using testing::Reply;

// Holds both keys as raw bytes. Each instance makes a fresh random pair, so `KeyPair()` inside a
// test stands for a stranger's key. The strings get their full size first because libsodium writes
// straight into them.
struct KeyPair {
    std::string publicKey = std::string(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey = std::string(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair() {
        // The result is 1 when the library is already initialised, as for a second pair in the
        // same test, so that counts as success too.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // Signs the raw bytes and returns the detached signature as base64 text, the form in which
    // `signatures` keeps it.
    std::string sign(const std::string& bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.data()));
        char text[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(text, sizeof text, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
        return text;
    }
};

// A file that cannot be opened reads as an empty string, so comparing with a non-empty body fails
// as it should.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Repeats 23 letters, 'a' to 'w' with the default seed. Since 1000 leaves 11 when divided by 23, a
// chunk of 1000 bytes that is lost or out of place shifts the pattern and shows in a comparison.
std::string bytes(std::size_t n, char seed = 'a') {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(seed + i % 23);
    return out;
}

// One download in a temporary download folder; the test steers server, clock and cancel flag.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // The name of a parameterised test contains a slash, so `root` can be more than one level
        // deep. `create_directories` below makes the missing parents.
        root = fs::temp_directory_path() / ("lumo-download-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Downloads");
        env.downloadDir = [this] { return root / "Downloads"; };
        // Stands in for the addresses a manifest has offered. The text thrown here reaches the
        // caller behind the prefix for signature failures, as the "unknownUrl" case expects.
        env.signatureFor = [this](const std::string& url) {
            std::lock_guard lock(mutex);
            const auto it = signatures.find(url);
            if (it == signatures.end()) throw SignatureError("下载地址不是更新清单提供的地址");
            return it->second;
        };
        env.publicKey = key.publicKey;
        // `onRecord` runs on the download's thread with `mutex` held. It must not call `seen()` or
        // `waitForRecord()`, which lock the same non-recursive mutex.
        env.progress = [this](const DownloadProgress& p) {
            std::lock_guard lock(mutex);
            records.push_back(p);
            if (onRecord) onRecord(p);
        };
        // The path is noted before the error is thrown, so `opened` also lists attempts that
        // failed.
        env.open = [this](const std::string& path) {
            std::lock_guard lock(mutex);
            opened.push_back(path);
            if (!openError.empty()) throw std::runtime_error(openError);
        };
        env.abort = stop.get_token();
    }
    void TearDown() override { fs::remove_all(root); }

    // Serves `body` at `path`, signed with the test key unless `signature` is given.
    // Declares the body's length unless `declareLength` is false.
    std::string publish(const std::string& path, const std::string& body, Reply reply = {}, bool declareLength = true) {
        // A reply that brings its own chunks keeps them, while the signature is still made over
        // `body`. That is how a test serves something other than what was signed, such as a
        // redirect or a transfer that ends early.
        if (reply.chunks.empty()) reply.chunks = {body};
        // A length set by the caller is kept as well.
        if (declareLength && !reply.contentLength) reply.contentLength = body.size();
        server.on(path, reply);
        std::lock_guard lock(mutex);
        signatures[server.url(path)] = key.sign(body);
        return server.url(path);
    }

    // The address and name are copied into the task, while `state` and `env` are reached through
    // the fixture. The future returned by `std::async` waits in its destructor, so the download
    // cannot outlive these members even when an ASSERT leaves the test early.
    std::future<std::string> start(const std::string& url, const std::string& name) {
        return std::async(std::launch::async, [this, url, name] { return downloadUpdate(url, name, state, env); });
    }
    // The saved path, or "rejected: <text>".
    std::string outcome(std::future<std::string> run) {
        // Only a `Rejection` becomes text. Another exception type passes through `get()` and fails
        // the test.
        try {
            return run.get();
        } catch (const Rejection& e) {
            return std::string("rejected: ") + e.what();
        }
    }
    std::string run(const std::string& url, const std::string& name = "lumo.deb") { return outcome(start(url, name)); }

    // Looks through the whole list, not just the newest record, so a state that has already passed
    // is still found. `match` runs with `mutex` held. The result is false after 30 seconds without
    // a match.
    bool waitForRecord(const std::function<bool(const DownloadProgress&)>& match) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex);
                for (const auto& r : records)
                    if (match(r)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Returns a copy, so the caller can examine the records without holding the lock while a
    // download goes on.
    std::vector<DownloadProgress> seen() {
        std::lock_guard lock(mutex);
        return records;
    }
    fs::path folder() const { return root / "Downloads" / "zuno-updates"; }
    // A missing folder counts as empty. Partial files are listed like finished ones, which lets a
    // test prove that no `.part` is left.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        if (fs::exists(folder()))
            for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename());
        return names;
    }

    fs::path root;
    KeyPair key;
    HttpServer server;
    UpdateDownloadState state;
    DownloadEnvironment env;
    std::stop_source stop;
    // Guards `signatures`, `records` and `opened`, which the callbacks touch on the download's
    // thread. `onRecord` and `openError` are set before a download starts.
    std::mutex mutex;
    std::map<std::string, std::string> signatures;
    std::vector<DownloadProgress> records;
    std::function<void(const DownloadProgress&)> onRecord;
    std::vector<std::string> opened;
    std::string openError;
};

TEST_F(Download, SavesVerifiesOpensAndReportsFirstAndLastRecords) {
    const std::string body = bytes(300000);
    const auto url = publish("/pkg/lumo.deb", body);
    const std::string path = run(url);

    EXPECT_EQ(path, (folder() / "lumo.deb").string());
    EXPECT_EQ(readAll(path), body);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"lumo.deb"}) << "no .part is left";
    EXPECT_EQ(opened, std::vector<std::string>{path});
    EXPECT_FALSE(state.running);
    EXPECT_EQ(server.requests().at(0).accept, "application/octet-stream");

    const auto r = seen();
    // The opening record at 0 bytes and the closing one are both required. How many come between
    // depends on how the body arrives.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r.front().toJson(), Json::parse(R"({"downloaded": 0, "total": 300000, "percent": 0})"));
    EXPECT_EQ(r.back().toJson(), Json::parse(R"({"downloaded": 300000, "total": 300000, "percent": 100})"));
    for (std::size_t i = 1; i < r.size(); ++i) {
        EXPECT_GE(r[i].downloaded, r[i - 1].downloaded);
        // Percent is rounded down: 65536 of 300000 bytes is 21.8 and reported as 21.
        EXPECT_EQ(r[i].percent, r[i].downloaded * 100 / 300000) << "record " << i;
    }
}

TEST_F(Download, WithoutADeclaredLengthRecordsCarryZeroUntilTheLast) {
    const std::string body = bytes(5000);
    Reply reply;
    // Two chunks without a declared length. The total is unknown until the body ends, so `total`
    // and `percent` stay 0 and the closing record fills in both.
    reply.chunks = {body.substr(0, 2000), body.substr(2000)};
    const auto url = publish("/pkg/a.bin", body, reply, false);
    ASSERT_EQ(run(url, "a.bin"), (folder() / "a.bin").string());
    const auto r = seen();
    // At least the opening record, one for a chunk and the closing one.
    ASSERT_GE(r.size(), 3u);
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        EXPECT_EQ(r[i].total, 0u);
        EXPECT_EQ(r[i].percent, 0u);
    }
    EXPECT_EQ(r.back().toJson(), Json::parse(R"({"downloaded": 5000, "total": 5000, "percent": 100})"));
}

// The clock advances by `step` at every reading; one reading when the body starts and one per chunk.
struct Throttle {
    int stepMs;
    bool declaredLength;
};

class DownloadThrottle : public Download, public ::testing::WithParamInterface<Throttle> {};

TEST_P(DownloadThrottle, SendsOnAPercentChangeOrAfterTheInterval) {
    // Counts the clock readings. It is atomic because the download reads the clock on its own
    // thread, and shared so that the test can read the count afterwards.
    auto clock = std::make_shared<std::atomic<int>>(0);
    const auto step = std::chrono::milliseconds(GetParam().stepMs);
    // `fetch_add` gives the value before the addition, so the first reading is 0 and the next are
    // one step, two steps and so on.
    env.now = [clock, step] { return std::chrono::steady_clock::time_point{} + step * clock->fetch_add(1); };
    // 200 chunks of 997 bytes make 199400, so a chunk is half a percent. The first leaves the
    // figure at 0, the second brings it to 1, and about every other chunk changes it.
    const std::string body = bytes(200 * 997);
    Reply reply;
    for (std::size_t at = 0; at < body.size(); at += 997) reply.chunks.push_back(body.substr(at, 997));
    const auto url = publish("/p.bin", body, reply, GetParam().declaredLength);
    ASSERT_EQ(run(url, "p.bin"), (folder() / "p.bin").string());

    const auto r = seen();
    // The number of chunks is taken from the clock, not from the 200 sent, because the network may
    // join or split them. One reading belongs to the start of the body.
    const int chunks = clock->load() - 1;
    ASSERT_GE(chunks, 1);
    // Chunk k (1-based) sends when its percent differs from the last sent one, or when at least
    // 150 ms passed since the last send; the first chunk always sends.
    int expected = 0;
    std::vector<std::uint64_t> middle;
    // Leaves out the opening and the closing record, which are sent apart from the throttling.
    for (std::size_t i = 1; i + 1 < r.size(); ++i) middle.push_back(r[i].percent);
    if (GetParam().declaredLength) {
        // With a step of 0 no time passes, so just a new percent can cause a record and two
        // neighbours must differ.
        for (std::size_t i = 1; i < middle.size(); ++i)
            EXPECT_NE(middle[i], middle[i - 1]) << "a record without a percent change inside the interval";
        // The last chunk reaches 100 percent and so sends a record of its own, ahead of the
        // closing one.
        EXPECT_EQ(middle.back(), 100u);
    } else {
        // Percent stays 0 without a length, so the interval alone decides. A 200 ms step sends for
        // each chunk. At 100 ms the chunks after a send stand at 100 and 200, so every second one
        // sends. At 50 ms they stand at 50, 100 and 150, so every third one does: 67 records for
        // 200 chunks.
        int sinceLast = 1000;
        for (int k = 1; k <= chunks; ++k, sinceLast += GetParam().stepMs) {
            if (sinceLast >= 150 || k == 1) {
                ++expected;
                sinceLast = 0;
            }
        }
        EXPECT_EQ(static_cast<int>(middle.size()), expected) << chunks << " chunks";
    }
    EXPECT_EQ(r.front().downloaded, 0u);
    EXPECT_EQ(r.back().percent, 100u);
}

INSTANTIATE_TEST_SUITE_P(Clock, DownloadThrottle,
                         ::testing::Values(Throttle{0, true}, Throttle{200, false}, Throttle{100, false},
                                           Throttle{50, false}),
                         [](const auto& info) {
                             // GoogleTest wants letters, digits and underscores in these names,
                             // for example "step50msWithoutLength".
                             return "step" + std::to_string(info.param.stepMs) + "ms" +
                                    (info.param.declaredLength ? "WithLength" : "WithoutLength");
                         });

TEST_F(Download, CancelBetweenChunksDeletesThePartialFileAndSkipsTheChunk) {
    const std::string body = bytes(3000);
    Reply reply;
    reply.chunks = {body.substr(0, 1000), body.substr(1000, 1000), body.substr(2000)};
    reply.gated = true;
    const auto url = publish("/c.bin", body, reply);
    auto running = start(url, "c.bin");
    // Lets the first chunk out. The rest is held back, so the download is certainly unfinished
    // when the flag is set.
    server.release();
    ASSERT_TRUE(waitForRecord([](const DownloadProgress& p) { return p.downloaded == 1000; }));
    EXPECT_TRUE(fs::exists(folder() / "c.bin.part"));
    EXPECT_TRUE(state.running);
    state.cancelRequested = true;
    // Releases the two other chunks after the flag is set. They may reach the client, but the last
    // record must still show 1000 bytes.
    server.release(2);
    EXPECT_EQ(outcome(std::move(running)), "rejected: CANCELLED");
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_EQ(seen().back().downloaded, 1000u) << "no chunk is written after the cancel";
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(state.running);
}

TEST_F(Download, CancelAfterTheLastChunkStillCancels) {
    const std::string body = bytes(4000);
    const auto url = publish("/e.bin", body);
    // Sets the flag from within the record that reports the full 4000 bytes, which fixes the
    // moment exactly: everything has arrived, yet the package has not been accepted. The flag must
    // still count then.
    onRecord = [this](const DownloadProgress& p) {
        if (p.downloaded == 4000) state.cancelRequested = true;
    };
    EXPECT_EQ(run(url, "e.bin"), "rejected: CANCELLED");
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(Download, ACancelLeftFromBeforeIsClearedByTheNextDownload) {
    // The flag belongs to a running download, so starting one resets it. Otherwise a cancel that
    // came too late would stop the next attempt.
    state.cancelRequested = true;
    const auto url = publish("/f.bin", bytes(10));
    EXPECT_EQ(run(url, "f.bin"), (folder() / "f.bin").string());
}

TEST_F(Download, ASecondDownloadIsRefusedAndTheFirstContinues) {
    const std::string body = bytes(2000);
    Reply reply;
    reply.chunks = {body.substr(0, 1000), body.substr(1000)};
    reply.gated = true;
    const auto url = publish("/g.bin", body, reply);
    auto first = start(url, "g.bin");
    server.release();
    ASSERT_TRUE(waitForRecord([](const DownloadProgress& p) { return p.downloaded == 1000; }));
    // The first download is halfway and waiting at the gate. The refused call must leave
    // `state.running` and the first one's file alone.
    EXPECT_EQ(run(url, "other.bin"), "rejected: 已有更新包正在下载");
    EXPECT_TRUE(state.running);
    server.release();
    EXPECT_EQ(outcome(std::move(first)), (folder() / "g.bin").string());
    EXPECT_EQ(readAll(folder() / "g.bin"), body);
}

TEST_F(Download, ATransferThatBreaksOffDeletesThePartialFile) {
    const std::string body = bytes(1000);
    Reply reply;
    reply.chunks = {body.substr(0, 100)};
    // Promises 1000 bytes but sends 100, so the client can tell that the body ended too early.
    reply.contentLength = 1000;
    const auto url = publish("/t.bin", body, reply);
    const auto result = run(url, "t.bin");
    EXPECT_TRUE(result.starts_with("rejected: 下载中断：")) << result;
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(Download, AnErrorStatusIsNamedAndALeftoverPartialFileIsRemoved) {
    fs::create_directories(folder());
    std::ofstream(folder() / "gone.bin.part") << "leftover";
    {
        std::lock_guard lock(mutex);
        // No route exists for this address, hence the 404. The signature is registered so that the
        // download gets as far as asking the server.
        signatures[server.url("/gone.bin")] = key.sign("x");
    }
    EXPECT_EQ(run(server.url("/gone.bin"), "gone.bin"), "rejected: 更新服务器返回错误：HTTP 404 Not Found");
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(Download, NoServerIsADownloadFailure) {
    std::string url;
    {
        // This server ends with the scope, so its address no longer answers. The signature is
        // registered below to make the connection the thing that fails.
        HttpServer gone;
        url = gone.url("/x.bin");
    }
    signatures[url] = key.sign("x");
    const auto result = run(url, "x.bin");
    EXPECT_TRUE(result.starts_with("rejected: 下载更新失败：")) << result;
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(Download, FollowsRedirectsOnlyToHttp) {
    const std::string body = bytes(500);
    server.on("/real.deb", Reply::body(body));
    // The signature is looked up under the address asked for: `/real.deb` has no entry of its own,
    // and still the package is accepted. The file also takes the requested name, not one from the
    // redirect.
    const auto moved = publish("/moved.deb", body,
                               {.status = 302,
                                .reason = "Found",
                                .chunks = {""},
                                .contentLength = 0,
                                .headers = {{"Location", server.url("/real.deb")}}});
    EXPECT_EQ(run(moved, "moved.deb"), (folder() / "moved.deb").string());
    EXPECT_EQ(readAll(folder() / "moved.deb"), body);

    fs::create_directories(root / "secret");
    std::ofstream(root / "secret" / "key") << "not for the network";
    const auto away = publish("/away.deb", "not for the network",
                              {.status = 302,
                               .reason = "Found",
                               .chunks = {""},
                               .contentLength = 0,
                               .headers = {{"Location", "file://" + (root / "secret" / "key").string()}}});
    const auto result = run(away, "away.deb");
    EXPECT_TRUE(result.starts_with("rejected: 下载更新失败：")) << result;
    EXPECT_FALSE(fs::exists(folder() / "away.deb"));
}

TEST_F(Download, RejectsAddressesThatAreNotHttp) {
    for (const char* url :
         {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "file:///etc/passwd", " http://127.0.0.1/x", ""}) {
        // Each address gets a signature, so the scheme is the reason for the refusal. The
        // comparison is exact: capital letters or a leading space are not tidied up first.
        signatures[url] = key.sign("x");
        EXPECT_EQ(run(url), "rejected: 更新地址协议无效") << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

// What the server sends differs from what was signed, or the signature is missing or unusable.
struct SignatureCase {
    // `name` picks the branch in the test and names the case in the results. `text` is the reason
    // expected after the common prefix.
    const char* name;
    const char* text;
};

class DownloadSignature : public Download, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(DownloadSignature, RefusesToKeepOrOpenThePackage) {
    // The package is first published correctly, then the branch for the case spoils one thing.
    const std::string body = bytes(4096);
    const std::string kind = GetParam().name;
    std::string url = publish("/s/lumo.deb", body);
    if (kind == "tampered") {
        std::string changed = body;
        // Flips one bit and keeps the length at 4096, so the transfer looks complete and just the
        // signature can tell. Byte 2000 changes from 'w' to 'v'.
        changed[2000] ^= 1;
        server.on("/s/lumo.deb", Reply::body(changed));
    } else if (kind == "otherKey") {
        signatures[url] = KeyPair().sign(body);
    } else if (kind == "wrongKeyBuilt") {
        env.publicKey = KeyPair().publicKey;
    } else if (kind == "unknownUrl") {
        // The server does offer the same bytes here, but `signatures` has no entry for the
        // address.
        url = server.url("/s/elsewhere.deb");
        server.on("/s/elsewhere.deb", Reply::body(body));
    } else if (kind == "malformed") {
        signatures[url] = "not base64!";
    } else if (kind == "truncatedSignature") {
        // 40 base64 characters decode to 30 bytes, while a signature has 64.
        signatures[url] = signatures[url].substr(0, 40);
    }
    EXPECT_EQ(run(url, "lumo.deb"), std::string("rejected: 更新包签名校验失败：") + GetParam().text);
    EXPECT_TRUE(filesInFolder().empty()) << "neither the package nor its .part stays";
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(state.running);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadSignature,
                         ::testing::Values(SignatureCase{"tampered", "签名与更新包不符"},
                                           SignatureCase{"otherKey", "签名与更新包不符"},
                                           SignatureCase{"wrongKeyBuilt", "签名与更新包不符"},
                                           SignatureCase{"unknownUrl", "下载地址不是更新清单提供的地址"},
                                           SignatureCase{"malformed", "签名格式无效"},
                                           SignatureCase{"truncatedSignature", "签名格式无效"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, AnEmptyPackageVerifiesLikeAnyOther) {
    const auto url = publish("/empty.bin", "");
    // Even with a total of 0 the closing record says 100 percent, and the empty file is saved and
    // verified.
    EXPECT_EQ(run(url, "empty.bin"), (folder() / "empty.bin").string());
    EXPECT_EQ(seen().back().toJson(), Json::parse(R"({"downloaded": 0, "total": 0, "percent": 100})"));
}

struct NameCase {
    const char* fileName;
    const char* saved;
};

class PackageName : public ::testing::TestWithParam<NameCase> {};

// Slashes and backslashes both separate components. A trailing slash is ignored, so "dir/" gives
// "dir", but a blank after it counts as the last component, so "x/ " falls back to the default. So
// do "." and "..", which would name a directory.
TEST_P(PackageName, IsTheLastComponentOrTheDefault) {
    EXPECT_EQ(packageFileName(GetParam().fileName), GetParam().saved) << GetParam().fileName;
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageName,
                         ::testing::Values(NameCase{"../../evil.deb", "evil.deb"}, NameCase{"a\\b\\c.deb", "c.deb"},
                                           NameCase{"a/b\\c d.deb", "c d.deb"}, NameCase{"   ", "zuno-update.bin"},
                                           NameCase{"", "zuno-update.bin"}, NameCase{"dir/", "dir"},
                                           NameCase{"x/ ", "zuno-update.bin"}, NameCase{"..", "zuno-update.bin"},
                                           NameCase{"a/..", "zuno-update.bin"}, NameCase{".", "zuno-update.bin"},
                                           NameCase{"lumo-im_3.3.0_amd64.deb", "lumo-im_3.3.0_amd64.deb"}));

TEST_F(Download, ANameWithDirectoryPartsStaysInTheUpdatesFolder) {
    const auto url = publish("/n.deb", bytes(64));
    EXPECT_EQ(run(url, "../../evil.deb"), (folder() / "evil.deb").string());
    // From the updates folder, "../../evil.deb" would land in `root`. The next line checks the
    // level in between.
    EXPECT_FALSE(fs::exists(root / "evil.deb"));
    EXPECT_FALSE(fs::exists(root / "Downloads" / "evil.deb"));
}

TEST_F(Download, ReplacesAnOlderPackageOfTheSameName) {
    fs::create_directories(folder());
    // The temporary stream closes at the end of the statement, so the old file is on disk before
    // the download starts.
    std::ofstream(folder() / "lumo.deb") << "old package";
    const std::string body = bytes(100);
    EXPECT_EQ(run(publish("/lumo.deb", body)), (folder() / "lumo.deb").string());
    EXPECT_EQ(readAll(folder() / "lumo.deb"), body);
}

TEST_F(Download, AnOpenerFailureNamesTheCauseAndTheSavedFile) {
    openError = "没有可用的程序";
    const auto url = publish("/o.deb", bytes(10));
    const auto path = (folder() / "o.deb").string();
    // The package has been verified by then, so it stays, and the message gives its path for
    // opening it by hand.
    EXPECT_EQ(run(url, "o.deb"), "rejected: 下载完成，但打开安装包失败：没有可用的程序；文件位置：" + path);
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(Download, FolderFailuresAreNamed) {
    env.downloadDir = []() -> fs::path { throw std::runtime_error("找不到下载目录"); };
    const auto url = publish("/d.deb", bytes(10));
    EXPECT_EQ(run(url, "d.deb"), "rejected: 获取下载目录失败：找不到下载目录");
    // A regular file stands where the download folder should be, so no subfolder can be created
    // under it. The first failure above came from asking for the folder at all.
    env.downloadDir = [this] { return root / "file"; };
    std::ofstream(root / "file") << "a file, not a folder";
    EXPECT_TRUE(run(url, "d.deb").starts_with("rejected: 创建下载目录失败：")) << run(url, "d.deb");
    // These early failures must also clear `running`, or later downloads would be refused as if
    // one were still going.
    EXPECT_FALSE(state.running);
}

TEST_F(Download, LeavingTheProcessStopsAStalledTransferAndKeepsThePartialFile) {
    const std::string body = bytes(2000);
    Reply reply;
    reply.chunks = {body.substr(0, 1000), body.substr(1000)};
    reply.gated = true;
    auto running = start(publish("/q.bin", body, reply), "q.bin");
    server.release();
    ASSERT_TRUE(waitForRecord([](const DownloadProgress& p) { return p.downloaded == 1000; }));
    // The second chunk is still held back, so the stop request alone can end the transfer. A
    // cancel would delete the `.part` file; this way it keeps the 1000 bytes received.
    stop.request_stop();
    EXPECT_EQ(outcome(std::move(running)), "rejected: 下载中断：程序正在退出");
    EXPECT_EQ(readAll(folder() / "q.bin.part"), body.substr(0, 1000));
    EXPECT_FALSE(state.running);
}

}  // namespace
}  // namespace lumo::update
