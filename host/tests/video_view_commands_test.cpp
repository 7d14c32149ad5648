#include <stdexcept>
#include <tuple>

#include "test_support.hpp"

namespace lumo {
namespace {

// The views never use the engine itself on this platform; it only has to exist.
class IdleEngine : public platform::RtcEngine {
public:
    std::vector<platform::MediaDevice> devices() override { throw std::logic_error("unused"); }
    std::vector<platform::TrackInfo> openMedia(const platform::MediaRequest&, platform::TrackEvents) override {
        throw std::logic_error("unused");
    }
    void setTrackEnabled(const std::string&, bool) override { throw std::logic_error("unused"); }
    void stopTrack(const std::string&) override { throw std::logic_error("unused"); }
    std::unique_ptr<platform::PeerConnection> createPeer(const platform::RtcConfiguration&, platform::PeerEvents,
                                                         platform::TrackEvents) override {
        throw std::logic_error("unused");
    }
    std::unique_ptr<platform::Subscription> watchVideo(const std::string&,
                                                       std::function<void(const platform::VideoFrame&)>) override {
        throw std::logic_error("unused");
    }
    std::unique_ptr<platform::Subscription> watchLevel(const std::string&, std::function<void(double)>) override {
        throw std::logic_error("unused");
    }
};

// Copies the fields into a tuple, so that one EXPECT_EQ compares two placements. A field added to
// VideoPlacement has to be added here too, or a difference in it goes unnoticed.
auto fields(const platform::VideoPlacement& p) {
    return std::tuple(p.windowLabel, p.trackId, p.x, p.y, p.width, p.height, p.visible, p.mirror, p.cover, p.holes);
}

// Complete, valid arguments with `changes` laid over them. The marker "<absent>" removes a key,
// while a JSON null is kept as a value, so both ways of leaving an argument out can be tested. A
// null `changes`, as in the case "whole pixels", has no items and leaves the defaults as they are.
Json placeArgs(Json changes = Json::object()) {
    Json args{{"viewId", "remote"}, {"trackId", "track-1"}, {"x", 10},         {"y", 20},       {"width", 320},
              {"height", 180},      {"visible", true},      {"mirror", false}, {"fit", "cover"}};
    for (const auto& [key, value] : changes.items()) {
        if (value == "<absent>") {
            args.erase(key);
        } else {
            args[key] = value;
        }
    }
    return args;
}

class VideoViewCommands : public ::testing::Test {
protected:
    VideoViewCommands() {
        // Set after the app has started: the commands go by what rtcEngine holds when they run,
        // which WithoutAnEngineNothingIsPlaced relies on too.
        host.fake.rtcEngine = &engine;
        host.fake.createWindow({.label = "call", .url = "lumo://app/index.html#/call"});
    }

    // The views the platform shows for one window.
    std::map<std::string, platform::VideoPlacement> viewsOf(const std::string& label) const {
        // Two pages can each hold a view called "local", so the platform's key is not the viewId
        // alone. Tests therefore reach a window's single view through begin() and not by name.
        std::map<std::string, platform::VideoPlacement> out;
        for (const auto& [id, placement] : host.fake.videoViews) {
            if (placement.windowLabel == label) out.emplace(id, placement);
        }
        return out;
    }

    // Declared before `host` so that it is destroyed after it: the fake holds a plain pointer to
    // it while the app lives.
    IdleEngine engine;
    testing::HostFixture host;
};

struct PlaceCase {
    const char* name;
    Json changes;
    platform::VideoPlacement expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class VideoViewPlacement : public VideoViewCommands, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(VideoViewPlacement, ShowsTheTrackOverThePixelsTheRectangleTouches) {
    const auto& c = GetParam();
    EXPECT_EQ(host.resolved("call", "rtc|view_place", placeArgs(c.changes)), Json());
    const auto views = viewsOf("call");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(fields(views.begin()->second), fields(c.expected));
    EXPECT_TRUE(viewsOf("main").empty());
}

// Edges move outwards to whole pixels and the size follows from them. x 10.5 with width 100.2 ends
// at 110.7, so it covers 10 to 111, width 101; y -4.25 with height 50 ends at 45.75, so -5 to 46,
// height 51. Holes are widened the same way and are not shifted by the view's origin. Far off the
// window, x is limited to -1000000 while the right edge, -1e300 + 1e300, is 0, which gives a width
// of 1000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoViewPlacement,
    ::testing::Values(PlaceCase{"whole pixels", {}, {"call", "track-1", 10, 20, 320, 180, true, false, true}},
                      PlaceCase{"fractional CSS pixels",
                                {{"x", 10.5}, {"y", -4.25}, {"width", 100.2}, {"height", 50}},
                                {"call", "track-1", 10, -5, 101, 51, true, false, true}},
                      PlaceCase{"mirrored preview, letterboxed",
                                {{"trackId", "camera"}, {"mirror", true}, {"fit", "contain"}},
                                {"call", "camera", 10, 20, 320, 180, true, true, false}},
                      PlaceCase{"hidden, empty",
                                {{"visible", false}, {"width", 0}},
                                {"call", "track-1", 10, 20, 0, 180, false, false, true}},
                      PlaceCase{"controls above the video, widened to whole pixels",
                                {{"holes", Json::array({{{"x", 20.5}, {"y", 150.2}, {"width", 40}, {"height", 20}}})}},
                                {"call", "track-1", 10, 20, 320, 180, true, false, true, {{20, 150, 41, 21}}}},
                      PlaceCase{"far off the window",
                                {{"x", -1e300}, {"width", 1e300}},
                                {"call", "track-1", -1000000, 20, 1000000, 180, true, false, true}}));

struct BadCase {
    Json changes;
    const char* error;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.changes.dump(); }

class VideoViewBadArguments : public VideoViewCommands, public ::testing::WithParamInterface<BadCase> {};

TEST_P(VideoViewBadArguments, AreRejectedAndShowNothing) {
    const Json reply = host.invoke("call", "rtc|view_place", placeArgs(GetParam().changes));
    // The whole reply is compared, which pins the wording and rules out further fields.
    EXPECT_EQ(reply, (Json{{"ok", false}, {"error", GetParam().error}}));
    EXPECT_TRUE(host.fake.videoViews.empty());
}

// Null counts as missing, but an empty string has an error of its own. Types are not converted:
// true is no number for y, and 1 is no boolean for visible. A width of -1 is refused, although 0
// is accepted in the case "hidden, empty". `holes` may be left out, as placeArgs does, but if sent
// it must be an array whose entries have the full rectangle.
INSTANTIATE_TEST_SUITE_P(Cases, VideoViewBadArguments,
                         ::testing::Values(BadCase{{{"viewId", "<absent>"}}, "参数错误：缺少 viewId"},
                                           BadCase{{{"viewId", ""}}, "参数错误：viewId 为空"},
                                           BadCase{{{"viewId", 7}}, "参数错误：viewId 类型不符"},
                                           BadCase{{{"trackId", nullptr}}, "参数错误：缺少 trackId"},
                                           BadCase{{{"trackId", ""}}, "参数错误：trackId 为空"},
                                           BadCase{{{"x", "10px"}}, "参数错误：x 类型不符"},
                                           BadCase{{{"y", true}}, "参数错误：y 类型不符"},
                                           BadCase{{{"height", "<absent>"}}, "参数错误：缺少 height"},
                                           BadCase{{{"width", -1}}, "参数错误：width 和 height 不能为负数"},
                                           BadCase{{{"visible", 1}}, "参数错误：visible 类型不符"},
                                           BadCase{{{"mirror", "<absent>"}}, "参数错误：缺少 mirror"},
                                           BadCase{{{"fit", "fill"}}, "参数错误：fit 只能是 cover 或 contain"},
                                           BadCase{{{"fit", "<absent>"}}, "参数错误：缺少 fit"},
                                           BadCase{{{"holes", Json::object()}}, "参数错误：holes 类型不符"},
                                           BadCase{{{"holes", Json::array({{{"x", 1}, {"y", 1}, {"width", 2}}})}},
                                                   "参数错误：holes 的 height 类型不符"}));

TEST_F(VideoViewCommands, AViewBelongsToTheWindowWhosePagePlacedIt) {
    host.resolved("main", "rtc|view_place", placeArgs({{"viewId", "local"}, {"trackId", "camera"}}));
    host.resolved("call", "rtc|view_place", placeArgs({{"viewId", "local"}, {"trackId", "remote-video"}}));
    ASSERT_EQ(viewsOf("main").size(), 1u);
    ASSERT_EQ(viewsOf("call").size(), 1u);

    // The same name from another page is that page's own view: moving it leaves the first alone.
    host.resolved("call", "rtc|view_place", placeArgs({{"viewId", "local"}, {"trackId", "remote-video"}, {"x", 500}}));
    EXPECT_EQ(viewsOf("call").begin()->second.x, 500);
    EXPECT_EQ(viewsOf("main").begin()->second.x, 10);
    EXPECT_EQ(viewsOf("main").begin()->second.trackId, "camera");

    // Both pages have a view called "local" at this point; only the caller's own may go.
    EXPECT_EQ(host.resolved("call", "rtc|view_remove", {{"viewId", "local"}}), Json());
    EXPECT_TRUE(viewsOf("call").empty());
    ASSERT_EQ(viewsOf("main").size(), 1u);

    // Removing what is not there (any more) is no error.
    EXPECT_EQ(host.resolved("call", "rtc|view_remove", {{"viewId", "local"}}), Json());
    host.resolved("main", "rtc|view_remove", {{"viewId", "local"}});
    EXPECT_TRUE(host.fake.videoViews.empty());
}

TEST_F(VideoViewCommands, RemovingNeedsAName) {
    EXPECT_EQ(host.invoke("main", "rtc|view_remove"), (Json{{"ok", false}, {"error", "参数错误：缺少 viewId"}}));
}

TEST_F(VideoViewCommands, WithoutAnEngineNothingIsPlaced) {
    host.fake.rtcEngine = nullptr;
    const Json reply = host.invoke("main", "rtc|view_place", placeArgs());
    ASSERT_FALSE(reply.value("ok", true));
    // Only the beginning is compared; what follows the colon is left open.
    EXPECT_TRUE(reply.value("error", std::string()).starts_with("通话引擎不可用：")) << reply.dump();
    EXPECT_TRUE(host.fake.videoViews.empty());
}

}  // namespace
}  // namespace lumo
