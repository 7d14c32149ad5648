// Native video views on a real GTK window over a real WebKit page, read back from the X server (run
// under Xvfb). Frames come from a stand-in for the engine that sends fixed pictures from its own threads.

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/gtk/video_view.hpp"
#include "platform/platform.hpp"

namespace lumo::platform {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kPage{32, 128, 32};

// A picture of `width` × `height`: `paint(x, y)` gives each pixel.
template <typename Paint>
VideoFrame picture(int width, int height, Paint paint) {
    auto rgba = std::make_shared<std::vector<std::uint8_t>>();
    rgba->reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = paint(x, y);
            rgba->insert(rgba->end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                       static_cast<std::uint8_t>(c.b), 255});
        }
    }
    return {width, height, std::move(rgba)};
}

VideoFrame solid(Rgb colour) {
    return picture(64, 48, [&](int, int) { return colour; });
}

// Left half red, right half blue, under a white band along the top fifth: cropping shows as the
// band's absence, mirroring as the halves trading places.
VideoFrame halves() {
    return picture(100, 100, [](int x, int y) { return y < 20 ? kWhite : x < 50 ? kRed : kBlue; });
}

// The engine's frames, as far as views see them: each track has a picture (or none yet), sent about
// every 10 ms from the subscription's own thread, like decoded frames.
class TestFrames {
public:
    void setPicture(const std::string& trackId, std::optional<VideoFrame> frame) {
        std::lock_guard lock(mutex_);
        tracks_[trackId] = std::move(frame);
    }
    int watching() const { return watching_; }

    VideoSource source() {
        return [this](const std::string& trackId, std::function<void(const VideoFrame&)> onFrame) {
            {
                std::lock_guard lock(mutex_);
                if (!tracks_.contains(trackId)) throw PlatformError("找不到媒体轨道：" + trackId);
            }
            return std::make_unique<Feed>(*this, trackId, std::move(onFrame));
        };
    }

private:
    class Feed : public Subscription {
    public:
        Feed(TestFrames& frames, std::string trackId, std::function<void(const VideoFrame&)> onFrame)
            : frames_(frames) {
            ++frames_.watching_;
            thread_ =
                std::jthread([this, trackId = std::move(trackId), onFrame = std::move(onFrame)](std::stop_token stop) {
                    while (!stop.stop_requested()) {
                        if (auto frame = frames_.current(trackId)) onFrame(*frame);
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                });
        }
        ~Feed() override {
            thread_.request_stop();
            thread_.join();
            --frames_.watching_;
        }

    private:
        TestFrames& frames_;
        std::jthread thread_;
    };

    std::optional<VideoFrame> current(const std::string& trackId) {
        std::lock_guard lock(mutex_);
        return tracks_[trackId];
    }

    std::mutex mutex_;
    std::map<std::string, std::optional<VideoFrame>> tracks_;
    std::atomic<int> watching_{0};
};

VideoPlacement at(std::string trackId, int x, int y, int width, int height) {
    VideoPlacement p;
    p.trackId = std::move(trackId);
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    return p;
}

// Where the window must show which colour.
struct Probe {
    int x, y;
    Rgb colour;
};

constexpr const char* kPageHtml = R"html(<!doctype html>
<html style="height:100%"><body style="margin:0;height:100%;background:rgb(32,128,32)">
<script>
  document.body.addEventListener('click', (e) => { document.title = 'click ' + e.clientX + ',' + e.clientY })
  document.title = 'ready ' + location.pathname
</script></body></html>)html";

class VideoViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 640, 400);
        gtk_window_move(GTK_WINDOW(window_), 0, 0);
        WebKitWebContext* context = webkit_web_context_new_ephemeral();
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
        page_ =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
        g_object_unref(settings);
        g_object_unref(context);
        layer_ = std::make_unique<VideoLayer>(page_, frames_.source());
        gtk_container_add(GTK_CONTAINER(window_), layer_->widget());
        gtk_widget_show(GTK_WIDGET(page_));
        gtk_widget_show(window_);
        loadPage();
    }

    void TearDown() override {
        layer_.reset();
        if (window_ != nullptr) gtk_widget_destroy(window_);
    }

    // Each load has its own address, so that a page is known from the one before.
    void loadPage() {
        const std::string path = "/" + std::to_string(++loads_);
        webkit_web_view_load_html(page_, kPageHtml, ("http://localhost" + path).c_str());
        ASSERT_TRUE(settle([&] { return title() == "ready " + path && colourAt(320, 200) == kPage; }))
            << "the page never showed";
    }

    std::string title() const {
        const char* t = webkit_web_view_get_title(page_);
        return t != nullptr ? t : "";
    }

    // Runs the window thread until `done` holds; false if it never does.
    static bool settle(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            while (gtk_events_pending()) gtk_main_iteration();
            if (done()) return true;
            g_usleep(10'000);
        }
        return false;
    }

    // What the X server shows, not what GTK meant to draw.
    GdkPixbuf* screenshot() const {
        GdkWindow* surface = gtk_widget_get_window(window_);
        return gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface));
    }

    Rgb colourAt(int x, int y) const {
        GdkPixbuf* shot = screenshot();
        if (shot == nullptr) return {-1, -1, -1};
        const guchar* p =
            gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
        const Rgb c{p[0], p[1], p[2]};
        g_object_unref(shot);
        return c;
    }

    // Waits for every probe to show its colour, then reports each one that does not.
    void expectShown(const std::vector<Probe>& probes) {
        const auto all = [&] {
            for (const auto& p : probes) {
                if (colourAt(p.x, p.y) != p.colour) return false;
            }
            return true;
        };
        if (settle(all)) return;
        for (const auto& p : probes) EXPECT_EQ(colourAt(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }

    // LUMO_VIDEO_VIEW_SHOTS=<dir> keeps a screenshot to look at.
    void keepScreenshot(const std::string& name) const {
        const char* dir = std::getenv("LUMO_VIDEO_VIEW_SHOTS");
        if (dir == nullptr) return;
        GdkPixbuf* shot = screenshot();
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (std::string(dir) + "/" + name + ".png").c_str(), "png", nullptr, nullptr));
        g_object_unref(shot);
    }

    TestFrames frames_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* page_ = nullptr;
    std::unique_ptr<VideoLayer> layer_;
    int loads_ = 0;
};

TEST_F(VideoViews, ShowTheTrackOverTheirRectangleAndFollowItsPlacement) {
    frames_.setPicture("red", solid(kRed));
    frames_.setPicture("blue", solid(kBlue));
    layer_->place("v", at("red", 40, 30, 160, 120));
    // Inside, near each corner, and just outside each edge.
    expectShown({{42, 32, kRed},
                 {197, 147, kRed},
                 {120, 90, kRed},
                 {37, 90, kPage},
                 {203, 90, kPage},
                 {120, 27, kPage},
                 {120, 153, kPage}});
    keepScreenshot("placed");

    layer_->place("v", at("red", 300, 200, 100, 80));
    expectShown({{302, 202, kRed}, {397, 277, kRed}, {120, 90, kPage}, {297, 240, kPage}, {403, 240, kPage}});

    // The page's controls over the video show through their holes, also where holes overlap (a button
    // inside a marked bar).
    auto withHole = at("red", 300, 200, 100, 80);
    withHole.holes = {{320, 250, 40, 20}, {325, 252, 10, 10}};
    layer_->place("v", withHole);
    expectShown({{340, 260, kPage},
                 {322, 252, kPage},
                 {330, 257, kPage},
                 {317, 260, kRed},
                 {340, 247, kRed},
                 {302, 202, kRed}});

    auto hidden = at("red", 300, 200, 100, 80);
    hidden.visible = false;
    layer_->place("v", hidden);
    expectShown({{350, 240, kPage}});

    layer_->place("v", at("blue", 300, 200, 100, 80));
    expectShown({{350, 240, kBlue}});
    EXPECT_EQ(frames_.watching(), 1) << "the red track is still watched";
}

TEST_F(VideoViews, LetClicksThroughToThePage) {
    frames_.setPicture("red", solid(kRed));
    layer_->place("v", at("red", 40, 30, 160, 120));
    expectShown({{120, 90, kRed}});

    // A real pointer click through the X server (XTest), as a user's would come.
    int left = 0;
    int top = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_), &left, &top);
    const std::string click =
        "xdotool mousemove --sync " + std::to_string(left + 120) + " " + std::to_string(top + 90) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0) << click;
    EXPECT_TRUE(settle([&] { return title() == "click 120,90"; })) << "the page saw: " << title();
}

struct FitCase {
    const char* name;
    bool cover;
    bool mirror;
    // Along the middle of a 200 × 100 view of the 100 × 100 picture, every 50 px; then the top row of
    // the picture's left half, where the white band is unless cropped away.
    Rgb quarters[4];
    Rgb topLeft;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class VideoViewFit : public VideoViews, public ::testing::WithParamInterface<FitCase> {};

TEST_P(VideoViewFit, FillsAndCropsOrLetterboxesOnBlackAndMirrors) {
    const auto& c = GetParam();
    frames_.setPicture("halves", halves());
    auto placement = at("halves", 100, 100, 200, 100);
    placement.cover = c.cover;
    placement.mirror = c.mirror;
    layer_->place("v", placement);
    expectShown({{125, 150, c.quarters[0]},
                 {175, 150, c.quarters[1]},
                 {225, 150, c.quarters[2]},
                 {275, 150, c.quarters[3]},
                 {175, 104, c.topLeft},
                 {96, 150, kPage}});
    keepScreenshot(std::string("fit-") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoViewFit,
    ::testing::Values(FitCase{"cover", true, false, {kRed, kRed, kBlue, kBlue}, kRed},
                      FitCase{"cover_mirrored", true, true, {kBlue, kBlue, kRed, kRed}, kBlue},
                      FitCase{"contain", false, false, {kBlack, kRed, kBlue, kBlack}, kWhite},
                      FitCase{"contain_mirrored", false, true, {kBlack, kBlue, kRed, kBlack}, kWhite}));

TEST_F(VideoViews, AreBlackBeforeTheFirstFrameAndWhenTheTrackEnds) {
    frames_.setPicture("camera", std::nullopt);
    layer_->place("v", at("camera", 40, 30, 160, 120));
    expectShown({{120, 90, kBlack}, {37, 90, kPage}});

    frames_.setPicture("camera", solid(kRed));
    expectShown({{120, 90, kRed}});

    frames_.setPicture("camera", VideoFrame{});
    expectShown({{120, 90, kBlack}});
}

TEST_F(VideoViews, LaterViewsLieAboveEarlierOnesWhereverTheyMove) {
    frames_.setPicture("red", solid(kRed));
    frames_.setPicture("blue", solid(kBlue));
    layer_->place("first", at("red", 40, 30, 160, 120));
    layer_->place("second", at("blue", 120, 90, 160, 120));
    expectShown({{60, 50, kRed}, {150, 120, kBlue}, {260, 190, kBlue}});

    layer_->place("first", at("red", 50, 40, 160, 120));
    expectShown({{60, 50, kRed}, {150, 120, kBlue}, {205, 155, kBlue}});
}

TEST_F(VideoViews, ScaleWithThePageZoom) {
    frames_.setPicture("red", solid(kRed));
    webkit_web_view_set_zoom_level(page_, 1.5);
    layer_->place("v", at("red", 40, 30, 100, 60));  // 60,45 to 210,135 on the window
    expectShown({{62, 47, kRed}, {207, 132, kRed}, {57, 90, kPage}, {213, 90, kPage}});
}

TEST_F(VideoViews, AnUnknownTrackIsRefusedAndLeavesTheViewAsItWas) {
    frames_.setPicture("red", solid(kRed));
    EXPECT_THROW(layer_->place("v", at("nowhere", 40, 30, 160, 120)), PlatformError);
    EXPECT_EQ(frames_.watching(), 0);

    layer_->place("v", at("red", 40, 30, 160, 120));
    EXPECT_THROW(layer_->place("v", at("nowhere", 300, 200, 100, 80)), PlatformError);
    expectShown({{120, 90, kRed}, {350, 240, kPage}});
    EXPECT_EQ(frames_.watching(), 1);
}

TEST_F(VideoViews, GoWhenRemovedWithTheirPageAndWithTheirWindow) {
    frames_.setPicture("red", solid(kRed));
    layer_->place("a", at("red", 40, 30, 160, 120));
    layer_->place("b", at("red", 300, 200, 100, 80));
    expectShown({{120, 90, kRed}, {350, 240, kRed}});
    EXPECT_EQ(frames_.watching(), 2);

    layer_->remove("a");
    layer_->remove("unknown");
    expectShown({{120, 90, kPage}, {350, 240, kRed}});
    EXPECT_EQ(frames_.watching(), 1);

    // A new page never inherits the views of the one before.
    loadPage();
    expectShown({{350, 240, kPage}});
    EXPECT_EQ(frames_.watching(), 0);

    layer_->place("a", at("red", 40, 30, 160, 120));
    EXPECT_EQ(frames_.watching(), 1);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    EXPECT_EQ(frames_.watching(), 0);
}

}  // namespace
}  // namespace lumo::platform
