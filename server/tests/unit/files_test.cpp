/*
 * Covers the checks an upload passes: the object key, the bucket and its size limit, the signature
 * over the upload's fields, and the multipart form itself. The form tests go through readForm,
 * which feeds a MultipartReader in small pieces and gathers what its callbacks report.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "crypto/crypto.hpp"
#include "files/multipart.hpp"
#include "files/object_store.hpp"
#include "files/upload_signature.hpp"

using namespace lumo::files;

TEST(ObjectKeys, AcceptOnlyFlatNames) {
    struct Case {
        std::string key;
        bool valid;
    } cases[] = {
        {"3f2a9c.png", true},
        {"42", true},
        {"voice-1700000000.webm", true},
        {"a_b.C-d", true},
        {"", false},
        {".env", false},
        {"..", false},
        {"a..b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a b", false},
        {"報告.pdf", false},
        {std::string("a\0b", 3), false},
        {std::string(129, 'k'), false},
    };
    // The key with a NUL inside is built with an explicit length of 3, since a plain literal would
    // end at "a" and pass as a valid name.
    for (const auto& c : cases) EXPECT_EQ(validKey(c.key), c.valid) << c.key;
}

TEST(ObjectKeys, LimitsFollowTheBucket) {
    const auto* chat = findBucket("zuno-chat-space");
    ASSERT_NE(chat, nullptr);
    // A 50 MiB document travels under a ".jpg" key; the client's whole-KiB check lets 1023 bytes more through.
    for (std::string_view key : {"x.jpg", "x.mp4", "x.zip"}) EXPECT_EQ(sizeLimit(*chat, key), 50 * kMiB + 1023) << key;
    // A key without a suffix still gets a limit.
    EXPECT_EQ(sizeLimit(*findBucket("zuno-user-icon"), "7"), 10 * kMiB);
    EXPECT_EQ(findBucket("zuno-nothing"), nullptr);
    EXPECT_FALSE(findBucket("zuno-update")->userWritable);
}

// The fifth argument from the front, 2000, is the expiry, and the last one of the verify call is
// the current time. One good signature is made and then offered again with a single argument
// changed each time, so a field left out of the signed data shows up as one failing line.
TEST(UploadSignature, IsBoundToEveryField) {
    lumo::crypto::initialize();
    const std::string secret = "s3cret";
    auto good = uploadSignature(secret, "zuno-chat-space", "a.png", 2000, 7);
    EXPECT_TRUE(verifyUploadSignature(secret, "zuno-chat-space", "a.png", 2000, 7, good, 1000));
    EXPECT_FALSE(verifyUploadSignature(secret, "zuno-chat-space", "a.png", 2000, 7, good, 2001));  // expired
    EXPECT_FALSE(verifyUploadSignature(secret, "zuno-user-icon", "a.png", 2000, 7, good, 1000));
    EXPECT_FALSE(verifyUploadSignature(secret, "zuno-chat-space", "b.png", 2000, 7, good, 1000));
    // Moving the expiry from 2000 to 3000 breaks the signature, so the holder of a ticket cannot
    // extend it.
    EXPECT_FALSE(verifyUploadSignature(secret, "zuno-chat-space", "a.png", 3000, 7, good, 1000));
    EXPECT_FALSE(verifyUploadSignature(secret, "zuno-chat-space", "a.png", 2000, 8, good, 1000));
    EXPECT_FALSE(verifyUploadSignature("other", "zuno-chat-space", "a.png", 2000, 7, good, 1000));
}

namespace {

struct Part {
    PartHeader header;
    std::string data;
};

// The form read in pieces of `piece` bytes; nullopt unless it completes.
std::optional<std::vector<Part>> readForm(std::string_view body, std::string_view boundary, std::size_t piece) {
    std::vector<Part> parts;
    // The header callback opens a new part and the data callback appends to the last one, so the
    // reader has to report a header before any data. Data is appended because one part's content
    // can arrive in several calls.
    MultipartReader reader(boundary, {[&](const PartHeader& h) {
                                          parts.push_back({h, {}});
                                          return true;
                                      },
                                      [&](std::string_view d) {
                                          parts.back().data.append(d);
                                          return true;
                                      },
                                      [] { return true; }});
    // The piece size must be above zero or the loop would not advance; substr shortens the last
    // piece by itself. Feeding goes on after an error, so a failure has to stay in the status read
    // below. An empty body feeds nothing and must not count as complete.
    for (std::size_t at = 0; at < body.size(); at += piece) reader.feed(body.substr(at, piece));
    if (reader.status() != MultipartReader::Status::Complete) return std::nullopt;
    return parts;
}

}  // namespace

TEST(Multipart, SplitsFieldsAndFilesHoweverTheBodyIsCut) {
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nabc.png\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a;b.png\"\r\nContent-Type: image/png\r\n\r\n"
        "\x89PNG\r\n--not-the-boundary\r\n--XyZ--\r\n";
    auto boundary = boundaryOf("multipart/form-data; boundary=XyZ");
    ASSERT_EQ(boundary, "XyZ");
    // One byte at a time cuts through each line end and boundary, while the first size hands over
    // the whole body at once. The other sizes move the cuts to different places.
    for (std::size_t piece : {body.size(), std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{13}}) {
        auto parts = readForm(body, *boundary, piece);
        ASSERT_TRUE(parts) << piece;
        ASSERT_EQ(parts->size(), 3u) << piece;
        EXPECT_EQ((*parts)[0].header.name, "key");
        EXPECT_EQ((*parts)[0].data, "abc.png") << piece;
        // An empty value still produces a part of its own.
        EXPECT_EQ((*parts)[1].data, "") << piece;
        EXPECT_EQ((*parts)[2].header.name, "file");
        // A semicolon inside the quotes belongs to the file name and does not end the parameter.
        EXPECT_EQ((*parts)[2].header.fileName, "a;b.png");
        EXPECT_EQ((*parts)[2].header.contentType, "image/png");
        // The content holds a line break and two dashes, which begin like a delimiter, so the
        // reader must give those bytes back as data once the boundary fails to match.
        EXPECT_EQ((*parts)[2].data, "\x89PNG\r\n--not-the-boundary") << piece;
    }
}

TEST(Multipart, RejectsBrokenForms) {
    EXPECT_FALSE(boundaryOf("application/json"));
    EXPECT_EQ(boundaryOf("multipart/form-data; boundary=\"q z\""), "q z");
    for (const std::string& body :
         {"", "no boundary here", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nunterminated",
          "--XyZ\r\nheaders without end", "--XyZ junk\r\n"})
        EXPECT_FALSE(readForm(body, "XyZ", 3)) << body;
    std::string hugeHeader = "--XyZ\r\nX: " + std::string(MultipartReader::kMaxPartHeader + 10, 'h');
    EXPECT_FALSE(readForm(hugeHeader, "XyZ", 1000));
}
