/*
 * Runs a demo server for each test and checks how files are uploaded and served. A logged-in user
 * asks for a signature on a bucket and name, and the parameters in the answer are posted as a form
 * together with the bytes. The upload itself sends no access token, so those parameters alone have
 * to carry the permission. The file is then read back under /file, followed by its bucket and
 * name, also without a token.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

class FilesTest : public testing::Test {
protected:
    // Declared before the server, so the folder exists when the server starts and is removed only
    // after the server object is gone.
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // The name goes into the query as given, so callers pass it percent-encoded: "a%2Fb.png" asks
    // for the key "a/b.png".
    json sign(const std::string& token, const std::string& bucket, const std::string& name) {
        return call(port(), verb::get, "/file/upload/sign?bucket=" + bucket + "&name=" + name, token);
    }

    // Posts a multipart form: the parameters, then "file".
    json upload(const json& parameters, const std::string& bytes, const std::string& target = "/upload") {
        const std::string boundary = "----lumo-test-boundary";
        std::string body;
        // Each parameter must be a JSON string; get<std::string>() throws on a number.
        for (const auto& [k, v] : parameters.items())
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" +
                    v.get<std::string>() + "\r\n";
        // The empty line ends the part's headers, and the "--" after the last boundary closes the
        // form.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"blob\"\r\n" +
                "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
        auto r = httpRequest(port(), verb::post, target, body,
                             {{"content-type", "multipart/form-data; boundary=" + boundary}});
        return r.envelope();
    }
};

}  // namespace

TEST_F(FilesTest, UploadRoundTripsWithSavedNameAndRanges) {
    auto a = login(port(), "13800000001");
    auto signature = sign(a.token, "zuno-chat-space", "f0e1d2c3.pdf");
    ASSERT_EQ(signature["code"], 200) << signature;
    EXPECT_EQ(signature["data"]["host"], "http://127.0.0.1:" + std::to_string(port()) + "/upload");
    std::string bytes = "%PDF-1.4 not really a pdf, but bytes \x00\x01\x02 all the same";
    bytes += std::string(1000, 'z');
    ASSERT_EQ(upload(signature["data"]["parameters"], bytes)["code"], 200);

    auto whole =
        httpRequest(port(), verb::get, "/file/zuno-chat-space/f0e1d2c3.pdf?name=%E6%8A%A5%E5%91%8A%20%22final%22.pdf");
    EXPECT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_EQ(whole.header("content-type"), "application/pdf");
    // The plain filename is an ASCII fallback: the two Chinese characters take six UTF-8 bytes and
    // become six underscores, and each quote becomes one. The filename* form keeps the exact name
    // in percent-encoded UTF-8.
    EXPECT_EQ(whole.header("content-disposition"),
              "attachment; filename=\"______ _final_.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20%22final%22.pdf");

    // Both ends of a range are inclusive, so "0-3" is four bytes. An open end stops at size - 1,
    // and "-10" means the last ten bytes. A start of 99999 lies past this file of little more than
    // 1000 bytes, which gives 416 with only the total size.
    struct Case {
        std::string range;
        unsigned status;
        std::string contentRange;
        std::string body;
    } cases[] = {
        {"bytes=0-3", 206, "bytes 0-3/" + std::to_string(bytes.size()), bytes.substr(0, 4)},
        {"bytes=5-", 206, "bytes 5-" + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()),
         bytes.substr(5)},
        {"bytes=-10", 206,
         "bytes " + std::to_string(bytes.size() - 10) + "-" + std::to_string(bytes.size() - 1) + "/" +
             std::to_string(bytes.size()),
         bytes.substr(bytes.size() - 10)},
        {"bytes=99999-", 416, "bytes */" + std::to_string(bytes.size()), ""},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(port(), verb::get, "/file/zuno-chat-space/f0e1d2c3.pdf", {}, {{"range", c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.header("content-range"), c.contentRange) << c.range;
        EXPECT_EQ(r.body, c.body) << c.range;
    }
}

// An uploaded HTML page must not run as a page of the server's own origin. It is stored, but comes
// back with a neutral type, as an attachment, and with type sniffing turned off.
TEST_F(FilesTest, ActiveContentIsServedAsADownload) {
    auto a = login(port(), "13800000001");
    auto signature = sign(a.token, "zuno-chat-space", "page.html");
    ASSERT_EQ(upload(signature["data"]["parameters"], "<script>alert(1)</script>")["code"], 200);
    auto r = httpRequest(port(), verb::get, "/file/zuno-chat-space/page.html");
    EXPECT_EQ(r.header("content-type"), "application/octet-stream");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.header("content-disposition").rfind("attachment", 0), 0u);
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
}

TEST_F(FilesTest, RejectsTamperedOrForeignSignatures) {
    auto a = login(port(), "13800000001");
    auto parameters = sign(a.token, "zuno-chat-space", "abc.png")["data"]["parameters"];
    struct Case {
        std::string field, value;
    } cases[] = {{"key", "other.png"},
                 {"bucket", "zuno-user-icon"},
                 {"expires", "99999999999"},
                 {"uid", "2"},
                 {"signature", std::string(64, '0')}};
    for (const auto& c : cases) {
        // A fresh copy for each case leaves exactly one field different from what was signed.
        auto tampered = parameters;
        tampered[c.field] = c.value;
        EXPECT_EQ(upload(tampered, "x")["code"], 403) << c.field;
    }
    // The refused upload under the changed key must not have left a file behind.
    EXPECT_EQ(httpRequest(port(), verb::get, "/file/zuno-chat-space/other.png").status, 404u);
}

TEST_F(FilesTest, RefusesBadKeysAndOtherUsersAvatars) {
    auto a = login(port(), "13800000001");
    // Encoded slashes, a parent folder, a leading dot, a NUL byte and an empty name are all
    // refused at signing, before any bytes are sent.
    for (const std::string& name : {"..%2Fkeys%2Fupload-hmac.key", "..", ".hidden", "a%2Fb.png", "a%00b", ""})
        EXPECT_NE(sign(a.token, "zuno-chat-space", name)["code"], 200) << name;
    EXPECT_NE(sign(a.token, "zuno-update", "evil.bin")["code"], 200);
    EXPECT_NE(sign(a.token, "no-such-bucket", "a.png")["code"], 200);
    // Keys in this bucket are user ids: user 1 may sign for "1" but not for "2".
    EXPECT_NE(sign(a.token, "zuno-user-icon", "2")["code"], 200);
    EXPECT_EQ(sign(a.token, "zuno-user-icon", "1")["code"], 200);

    for (const std::string& path : {"/file/zuno-chat-space/..%2F..%2Fkeys%2Fupload-hmac.key",
                                    "/file/zuno-chat-space/%2E%2E", "/file/..%2Fkeys/upload-hmac.key"}) {
        auto r = httpRequest(port(), verb::get, path);
        EXPECT_EQ(r.status, 404u) << path;
        // The error body must not contain "upload", which is part of the key file's name.
        EXPECT_EQ(r.body.find("upload"), std::string::npos) << path;
    }
}

TEST_F(FilesTest, EnforcesTheBucketLimitWhateverTheKey) {
    auto a = login(port(), "13800000001");
    // Documents travel under picture keys: an 11 MiB one is a file, not an oversized picture.
    auto document = sign(a.token, "zuno-chat-space", "report.jpg")["data"]["parameters"];
    EXPECT_EQ(upload(document, std::string(11 * 1024 * 1024, 'd'))["code"], 200);
    auto video = sign(a.token, "zuno-chat-space", "big.mp4")["data"]["parameters"];
    // 1024 bytes over 50 MiB is refused, while the 11 MiB document above passes.
    EXPECT_NE(upload(video, std::string(50 * 1024 * 1024 + 1024, 'v'))["code"], 200);
}

TEST_F(FilesTest, UsersWithoutAvatarGetAGeneratedPicture) {
    auto r = httpRequest(port(), verb::get, "/file/zuno-user-icon/3");
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.header("content-type"), "image/png");
    EXPECT_EQ(r.body.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    // Users 3 and 4 must get different pictures, so the generated image depends on the user.
    EXPECT_NE(r.body, httpRequest(port(), verb::get, "/file/zuno-user-icon/4").body);
    auto sticker = httpRequest(port(), verb::get, "/file/zuno-emoticon-item/1");
    EXPECT_EQ(sticker.header("content-type"), "image/png");
}
