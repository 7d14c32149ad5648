/*
 * Checks over HTTP that notes, the messages a user keeps for later, belong to that user alone and
 * do not depend on the message they came from. Each test starts its own demo server and logs two
 * users in; their tokens go into the helpers, which upload a file, keep a note or list the notes.
 * The id and content read from the listing feed the later calls. The picture test depends on its
 * order: keep first, then revoke and remove the file, then forward, then delete the note.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// 张三 (1) and 李四 (2) are friends.
class NotesTest : public testing::Test {
protected:
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // The bytes go into the body raw, so binary content arrives unchanged as long as it does not
    // contain the boundary.
    void uploadChatFile(const std::string& token, const std::string& key, const std::string& bytes) {
        auto signature = call(port(), verb::get, "/file/upload/sign?bucket=zuno-chat-space&name=" + key, token);
        ASSERT_EQ(signature["code"], 200) << signature;
        const std::string boundary = "----lumo-notes-boundary";
        std::string body;
        for (const auto& [k, v] : signature["data"]["parameters"].items())
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" +
                    v.get<std::string>() + "\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"blob\"\r\n" +
                "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
        auto r = httpRequest(port(), verb::post, "/upload", body,
                             {{"content-type", "multipart/form-data; boundary=" + boundary}});
        ASSERT_EQ(r.envelope()["code"], 200) << r.body;
    }

    // Text is passed on as it is, because dump() would wrap it in quotes; an object such as a
    // picture becomes its JSON text. The extra field is JSON text as well.
    json keep(const std::string& token, int format, const json& content, const std::string& sender) {
        json body = {{"format", format},
                     {"content", content.is_string() ? content.get<std::string>() : content.dump()},
                     {"extra", json{{"subtitle", sender}}.dump()}};
        return call(port(), verb::post, "/note/copy", token, body);
    }

    json notes(const std::string& token) { return call(port(), verb::get, "/note/list", token)["data"]; }
};

}  // namespace

TEST_F(NotesTest, EachUserSeesAndRemovesOnlyTheirOwn) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    auto kept = keep(li.token, 0, "会议改到三点", "张三");
    ASSERT_EQ(kept["code"], 200) << kept;
    ASSERT_EQ(keep(zhang.token, 0, "我自己的", "张三")["code"], 200);

    auto mine = notes(li.token);
    ASSERT_EQ(mine.size(), 1u) << mine;
    EXPECT_EQ(mine[0]["content"], "会议改到三点");
    EXPECT_EQ(mine[0]["format"], "0");
    EXPECT_EQ(json::parse(mine[0]["extra"].get<std::string>())["subtitle"], "张三");
    EXPECT_GT(mine[0]["timestamp"].get<std::int64_t>(), 0);
    auto id = std::to_string(mine[0]["id"].get<std::int64_t>());

    // Another user's note is answered with 404, the same as a note already deleted further down,
    // so the answer does not tell that it exists.
    EXPECT_EQ(call(port(), verb::delete_, "/note/" + id, zhang.token)["code"], 404);
    EXPECT_EQ(notes(li.token).size(), 1u);
    EXPECT_EQ(notes(zhang.token).size(), 1u);

    EXPECT_EQ(call(port(), verb::delete_, "/note/" + id, li.token)["code"], 200);
    EXPECT_TRUE(notes(li.token).empty());
    EXPECT_EQ(call(port(), verb::delete_, "/note/" + id, li.token)["code"], 404);
}

TEST_F(NotesTest, AKeptPictureOutlivesTheMessageAndItsFileAndMessagesForwardedFromItOutliveTheNote) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    // The 8 bytes of the PNG signature and 500 letters make 508 bytes. The length is given because
    // the signature holds line breaks and non-text bytes that must survive the copying.
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, 'p');
    uploadChatFile(zhang.token, "a1b2c3d4.png", bytes);
    json picture = {{"image", "a1b2c3d4.png"}, {"thumb", "a1b2c3d4.png"}, {"ow", 10}, {"oh", 10}};
    auto sent =
        call(port(), verb::post, "/message", zhang.token, {{"content", picture.dump()}, {"format", 1}, {"uid", 2}});
    ASSERT_EQ(sent["code"], 200) << sent;

    ASSERT_EQ(keep(li.token, 1, picture, "张三")["code"], 200);
    auto revoked =
        call(port(), verb::delete_, "/message/revoke/" + std::to_string(sent["data"].get<std::int64_t>()) + "?action=0",
             zhang.token);
    ASSERT_EQ(revoked["code"], 200) << revoked;
    // Removes the file behind the server's back. The 404 that follows proves the old key is dead,
    // so the picture fetched below can come only from the note's own copy.
    fs::remove(data_.path() / "objects" / "zuno-chat-space" / "a1b2c3d4.png");
    ASSERT_EQ(httpRequest(port(), verb::get, "/file/zuno-chat-space/a1b2c3d4.png").status, 404u);

    auto mine = notes(li.token);
    ASSERT_EQ(mine.size(), 1u) << mine;
    auto content = json::parse(mine[0]["content"].get<std::string>());
    EXPECT_EQ(content["ow"], 10);
    auto key = content["image"].get<std::string>();
    EXPECT_NE(key, "a1b2c3d4.png");
    EXPECT_EQ(content["thumb"], key);
    auto copy = httpRequest(port(), verb::get, "/file/zuno-chat-space/" + key);
    EXPECT_EQ(copy.status, 200u);
    EXPECT_EQ(copy.body, bytes);

    // The forwarded message carries the note's content and so the key of the note's copy. That
    // file must therefore still be served after the note is deleted.
    json forward = {
        {"content", mine[0]["content"]}, {"format", 1}, {"receiver", {{{"action", "0"}, {"id", 1}, {"age", 0}}}}};
    ASSERT_EQ(call(port(), verb::post, "/message/forward", li.token, forward)["code"], 200);
    auto id = std::to_string(mine[0]["id"].get<std::int64_t>());
    ASSERT_EQ(call(port(), verb::delete_, "/note/" + id, li.token)["code"], 200);
    EXPECT_TRUE(notes(li.token).empty());
    EXPECT_EQ(httpRequest(port(), verb::get, "/file/zuno-chat-space/" + key).body, bytes);
}
