/*
 * Starts a server on a small made-up UI folder and checks what it answers outside the working API.
 * Known files come back with their types and other GET paths fall back to the index page, except
 * those that try to leave the folder. Unknown API calls and preflight requests must be answered in
 * a form the client can read across origins.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the server starts. Binary mode keeps the bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

class FrontTest : public testing::Test {
protected:
    FrontTest() {
        writeFile(ui_.path() / "index.html", "<!doctype html><title>Lumo</title>");
        writeFile(ui_.path() / "assets" / "app.js", "console.log(1)");
        writeFile(ui_.path() / "assets" / "logo.png", "\x89PNG");
        writeFile(secret_.path() / "secret.txt", "top secret");
        // Started in the constructor body, after the UI files are written.
        server_.emplace(std::vector<std::string>{"--ui", ui_.path().string()}, data_.path());
    }

    // Declared before the server, so the folders are removed only after it is gone.
    TempDir ui_, data_, secret_;
    std::optional<ServerProcess> server_;
};

}  // namespace

TEST_F(FrontTest, AnnouncesTheBoundAddress) {
    EXPECT_EQ(server_->readyLine(), "lumo-server listening on http://127.0.0.1:" + std::to_string(server_->port()));
}

TEST_F(FrontTest, ServesUiFilesWithTypesAndFallsBackToIndex) {
    // Index answers come with 200, so a page address such as /chat/group-chat can be opened
    // directly. A missing script gets the index too, and its query plays no part.
    struct Case {
        std::string path;
        std::string body;
        std::string type;
    } cases[] = {
        {"/", "<!doctype html><title>Lumo</title>", "text/html; charset=utf-8"},
        {"/assets/app.js", "console.log(1)", "text/javascript; charset=utf-8"},
        {"/assets/logo.png", "\x89PNG", "image/png"},
        {"/chat/group-chat", "<!doctype html><title>Lumo</title>", "text/html; charset=utf-8"},
        {"/assets/missing.js?v=2", "<!doctype html><title>Lumo</title>", "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(server_->port(), verb::get, c.path);
        EXPECT_EQ(r.status, 200u) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.header("content-type"), c.type) << c.path;
    }
}

TEST_F(FrontTest, RefusesPathsThatLeaveTheUiFolder) {
    // The secret's folder is taken to lie beside the UI folder, so one step up and its name lead
    // there.
    auto escape = "../" + secret_.path().filename().string() + "/secret.txt";
    for (const std::string& path : {"/" + escape, "/assets/../../" + secret_.path().filename().string() + "/secret.txt",
                                    "/%2e%2e/" + secret_.path().filename().string() + "/secret.txt",
                                    "/assets%2f..%2f..%2f" + secret_.path().filename().string() + "%2fsecret.txt"}) {
        auto r = httpRequest(server_->port(), verb::get, path);
        EXPECT_NE(r.body, "top secret") << path;
        // A plain 404, not the index page that other unknown paths get.
        EXPECT_EQ(r.status, 404u) << path;
    }
}

TEST_F(FrontTest, AnswersCorsPreflightForClientOrigins) {
    auto r = httpRequest(server_->port(), verb::options, "/user/login", {},
                         {{"origin", "lumo://app"},
                          {"access-control-request-method", "POST"},
                          {"access-control-request-headers", "access-token,content-type"}});
    EXPECT_EQ(r.status, 204u);
    EXPECT_EQ(r.header("access-control-allow-origin"), "lumo://app");
    EXPECT_NE(r.header("access-control-allow-headers").find("access-token"), std::string::npos);
    EXPECT_NE(r.header("access-control-allow-methods").find("PATCH"), std::string::npos);
}

TEST_F(FrontTest, UnknownApiCallsAnswerAnEnvelope) {
    auto r = httpRequest(server_->port(), verb::post, "/no/such/endpoint", "{}", {{"origin", "lumo://app"}});
    EXPECT_EQ(r.status, 404u);
    // Without this header on the error, a browser would hide the answer from the client's page.
    EXPECT_EQ(r.header("access-control-allow-origin"), "lumo://app");
    auto body = r.envelope();
    EXPECT_EQ(body["code"], 404);
    EXPECT_TRUE(body.contains("data") && body.contains("token") && body.contains("timestamp") && body.contains("page"));
}

TEST_F(FrontTest, StopsCleanlyOnSigterm) { EXPECT_EQ(server_->stop(), 0); }
