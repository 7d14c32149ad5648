/*
 * Checks how the router picks a route and what it reports when none fits. Each sample route gets a
 * handler that answers with its own tag, so a test learns which one was chosen by running the
 * match and reading the response body.
 */
#include <gtest/gtest.h>

#include "http/router.hpp"

using lumo::http::Router;
using lumo::http::bhttp::verb;

namespace {

// The tag is captured by value because the handler is called long after this function has
// returned.
lumo::http::Handler tagged(std::string tag) {
    return [tag](lumo::http::Request&) -> lumo::http::Response {
        return lumo::http::textResponse(lumo::http::bhttp::status::ok, "text/plain", tag);
    };
}

// The match must hold a handler, so callers assert the Found outcome first. The request carries
// nothing but the captured parameters, and std::get throws if a handler returns another kind of
// response.
std::string run(const Router::Match& match) {
    lumo::http::RawRequest raw;
    lumo::http::Request request{raw, "", "", {}, match.params};
    return std::get<lumo::http::StringResponse>((*match.handler)(request)).body();
}

Router sampleRouter() {
    Router router;
    // The parameter route is added before the literal one on purpose of order: if the first match
    // won, "/message/receive/all" would reach "one".
    router.add(verb::post, "/message/receive/{id}", tagged("one"));
    router.add(verb::post, "/message/receive/all", tagged("all"));
    router.add(verb::get, "/user/{uid}", tagged("user"));
    router.add(verb::get, "/user/id/{telephone}", tagged("userId"));
    router.add(verb::post, "/user/login", tagged("login"));
    router.add(verb::get, "/file/{bucket}/{key}", tagged("file"));
    return router;
}

}  // namespace

TEST(Router, LiteralSegmentsWinOverParameters) {
    auto router = sampleRouter();
    struct Case {
        verb method;
        std::string path;
        std::string tag;
    } cases[] = {
        {verb::post, "/message/receive/all", "all"},
        {verb::post, "/message/receive/42", "one"},
        {verb::get, "/user/7", "user"},
        {verb::get, "/user/id/+8613800000001", "userId"},
        {verb::post, "/user/login", "login"},
        {verb::get, "/file/zuno-chat/abc.png", "file"},
        {verb::get, "//user//7/", "user"},  // empty segments collapse
    };
    for (const auto& c : cases) {
        auto match = router.find(c.method, c.path);
        ASSERT_EQ(match.outcome, Router::Outcome::Found) << c.path;
        EXPECT_EQ(run(match), c.tag) << c.path;
    }
}

TEST(Router, CapturesParameters) {
    auto router = sampleRouter();
    auto match = router.find(verb::get, "/file/zuno-chat/abc.png");
    ASSERT_EQ(match.outcome, Router::Outcome::Found);
    EXPECT_EQ(match.params.at("bucket"), "zuno-chat");
    EXPECT_EQ(match.params.at("key"), "abc.png");
}

TEST(Router, DistinguishesWrongMethodFromUnknownPath) {
    auto router = sampleRouter();
    // The literal route exists for POST only, so GET falls back to the parameter route with uid
    // "login".
    EXPECT_EQ(router.find(verb::get, "/user/login").outcome, Router::Outcome::Found);  // matches /user/{uid}
    // The path is known under other methods, which is what sets this outcome apart from NotFound.
    EXPECT_EQ(router.find(verb::delete_, "/user/login").outcome, Router::Outcome::WrongMethod);
    EXPECT_EQ(router.find(verb::get, "/nothing/here/at/all").outcome, Router::Outcome::NotFound);
    // A parameter takes exactly one segment, and the other three-segment route under /user needs
    // the literal "id".
    EXPECT_EQ(router.find(verb::get, "/user/7/extra").outcome, Router::Outcome::NotFound);
}
