/*
 * Draws video tracks over a web page by stacking drawing areas on the page in a GtkOverlay. Frames
 * arrive through a subscription, are parked in a FrameSlot, and an idle callback on the window
 * thread asks for the redraw that converts and paints the latest one. VideoLayer keeps the views
 * by id and answers the overlay's request for each child's position, while View holds one
 * subscription, its widget and the converted picture. Apart from frame delivery, everything here
 * belongs on the window thread.
 */
#include "platform/gtk/video_view.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace lumo::platform {

namespace {

// Where frames of one subscription meet the window thread. The frame callback holds it, so a late
// frame after the view went finds it still there, with no widget to draw.
struct FrameSlot {
    std::mutex mutex;
    VideoFrame latest;          // guarded
    bool redrawQueued = false;  // guarded
    GtkWidget* area = nullptr;  // window thread only
};

gboolean redraw(gpointer data) {
    auto& slot = *static_cast<std::shared_ptr<FrameSlot>*>(data);
    {
        std::lock_guard lock(slot->mutex);
        // Cleared before the redraw is asked for, so a frame that arrives from now on queues
        // another one and is not missed.
        slot->redrawQueued = false;
    }
    if (slot->area != nullptr) gtk_widget_queue_draw(slot->area);
    return G_SOURCE_REMOVE;
}

// Any thread: keeps only the latest frame and asks the window thread for one redraw at a time.
void deliver(const std::shared_ptr<FrameSlot>& slot, const VideoFrame& frame) {
    {
        std::lock_guard lock(slot->mutex);
        slot->latest = frame;
        // The pending redraw will pick up the frame just stored, so frames that come faster than
        // the window thread runs are skipped and do not pile up.
        if (slot->redrawQueued) return;
        slot->redrawQueued = true;
    }
    // The idle source owns a heap copy of the shared pointer, so the slot outlives the view if
    // need be. The destroy callback deletes the copy, even if the source is removed before it
    // runs.
    g_idle_add_full(G_PRIORITY_DEFAULT, redraw, new std::shared_ptr<FrameSlot>(slot),
                    [](gpointer data) { delete static_cast<std::shared_ptr<FrameSlot>*>(data); });
}

// Rejects the empty frame a slot starts with, and one whose vector is too short for its size,
// before pictureOf reads width * height * 4 bytes.
bool hasPixels(const VideoFrame& frame) {
    return frame.rgba && frame.width > 0 && frame.height > 0 &&
           frame.rgba->size() >= static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4;
}

struct SurfaceUnref {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceUnref>;

// Cairo's RGB24 is one native-endian 0x00RRGGBB word per pixel; video has no transparency.
Surface pictureOf(const VideoFrame& frame) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* rows = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const std::uint8_t* in = frame.rgba->data();
    for (int y = 0; y < frame.height; ++y) {
        unsigned char* out = rows + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < frame.width; ++x, in += 4) {
            // The alpha byte is dropped: 255, 128, 0 becomes 0x00FF8000.
            const std::uint32_t pixel = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
            std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, &pixel, 4);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace

// One video rectangle on the page. It owns a reference to its widget as well as the subscription,
// and its address is the draw handler's user data, so it must neither move nor be copied.
class VideoLayer::View {
public:
    View(GtkOverlay* overlay, const VideoSource& source, const VideoPlacement& placement)
        : placement_(placement),
          slot_(std::make_shared<FrameSlot>()),
          frames_(subscribe(source, placement.trackId, slot_)) {
        area_ = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
        // No window of its own: with the overlay's pass-through, pointer events reach the page below.
        gtk_widget_set_has_window(area_, FALSE);
        g_signal_connect(area_, "draw", G_CALLBACK(onDraw), this);
        gtk_overlay_add_overlay(overlay, area_);
        gtk_overlay_set_overlay_pass_through(overlay, area_, TRUE);
        // The subscription is already live, but redraw runs on this same thread, so it cannot look
        // at the area before it is set here.
        slot_->area = area_;
        show();
    }

    ~View() {
        // The subscription goes first. A redraw that is already queued then finds a null area and
        // does nothing, which is why the pointer is cleared before the widget is destroyed.
        frames_.reset();
        slot_->area = nullptr;
        g_signal_handlers_disconnect_by_data(area_, this);
        gtk_widget_destroy(area_);
        g_object_unref(area_);
    }

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void update(const VideoSource& source, const VideoPlacement& placement) {
        if (placement.trackId != placement_.trackId) {
            auto slot = std::make_shared<FrameSlot>();
            // Subscribes to the new track before touching the old one, so if this throws the view
            // keeps its current track. The fresh slot keeps late frames of the old track out of
            // the new picture.
            auto frames = subscribe(source, placement.trackId, slot);
            slot_->area = nullptr;
            frames_ = std::move(frames);
            slot_ = std::move(slot);
            slot_->area = area_;
            picture_.reset();
            pictureFrom_.reset();
        }
        placement_ = placement;
        show();
    }

    GtkWidget* area() const { return area_; }

    // The rectangle in the overlay's pixels: the page's CSS pixels times its zoom.
    GdkRectangle allocation(double zoom) const {
        // Rounded outwards so that no edge of the page's rectangle is left uncovered. With zoom
        // 1.25, x 10.5 and width 100, left is 13 and right is 139, giving 126 pixels.
        const int left = static_cast<int>(std::floor(placement_.x * zoom));
        const int top = static_cast<int>(std::floor(placement_.y * zoom));
        const int right = static_cast<int>(std::ceil((placement_.x + placement_.width) * zoom));
        const int bottom = static_cast<int>(std::ceil((placement_.y + placement_.height) * zoom));
        return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
    }

private:
    static std::unique_ptr<Subscription> subscribe(const VideoSource& source, const std::string& trackId,
                                                   const std::shared_ptr<FrameSlot>& slot) {
        return source(trackId, [slot](const VideoFrame& frame) { deliver(slot, frame); });
    }

    void show() {
        // An empty rectangle hides the widget, since allocation would still give it at least one
        // pixel.
        gtk_widget_set_visible(area_, placement_.visible && placement_.width > 0 && placement_.height > 0);
        gtk_widget_queue_resize(area_);
        gtk_widget_queue_draw(area_);
    }

    static gboolean onDraw(GtkWidget* area, cairo_t* cr, View* view) {
        // The clip has to be set before the black background is painted, or the background would
        // cover the holes.
        view->clipHoles(area, cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        VideoFrame frame;
        {
            std::lock_guard lock(view->slot_->mutex);
            // The copy shares the pixel vector, so the lock is held briefly and conversion happens
            // outside it.
            frame = view->slot_->latest;
        }
        if (!hasPixels(frame)) return TRUE;
        // Comparing pointers is enough to spot a new frame: pictureFrom_ keeps the old vector
        // alive, so its address cannot be reused. Redraws for a resize or a move reuse the
        // picture.
        if (frame.rgba != view->pictureFrom_) {
            view->picture_ = pictureOf(frame);
            view->pictureFrom_ = frame.rgba;
        }
        if (!view->picture_) return TRUE;

        const double width = gtk_widget_get_allocated_width(area);
        const double height = gtk_widget_get_allocated_height(area);
        const double scaleX = width / frame.width;
        const double scaleY = height / frame.height;
        // Cover fills the area and lets the picture overflow; otherwise it fits inside with black
        // bars. A 640x480 frame in a 320x320 area has scales 0.5 and 0.667: cover takes 0.667,
        // fitting takes 0.5 and shows 320x240.
        const double scale = view->placement_.cover ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
        // Cairo applies these to the picture in reverse: its centre moves to the origin, it is
        // scaled, then flipped, then moved to the middle of the area. Flipping about the origin is
        // what keeps a mirrored picture in place.
        cairo_translate(cr, width / 2, height / 2);
        if (view->placement_.mirror) cairo_scale(cr, -1, 1);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -frame.width / 2.0, -frame.height / 2.0);
        cairo_set_source_surface(cr, view->picture_.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, frame.width, frame.height);
        cairo_fill(cr);
        return TRUE;
    }

    // Left unpainted, the holes show the page beneath: its controls stay above the video. Holes may
    // overlap (a button inside a marked bar), so the painted part is the area minus their union.
    void clipHoles(GtkWidget* area, cairo_t* cr) const {
        if (placement_.holes.empty()) return;
        const int width = gtk_widget_get_allocated_width(area);
        const int height = gtk_widget_get_allocated_height(area);
        // Holes are in page coordinates like the placement, so the ratio of allocated to placed
        // size maps them into the widget, zoom and rounding included.
        const double scaleX = placement_.width > 0 ? double(width) / placement_.width : 1;
        const double scaleY = placement_.height > 0 ? double(height) / placement_.height : 1;
        const cairo_rectangle_int_t whole{0, 0, width, height};
        cairo_region_t* painted = cairo_region_create_rectangle(&whole);
        for (const auto& hole : placement_.holes) {
            // Rounded outwards so a control is not shaved at its edges. For a placement at 10 with
            // scale 1.26, a hole from 20 to 50 spans 12 to 51.
            const int left = static_cast<int>(std::floor((hole.x - placement_.x) * scaleX));
            const int top = static_cast<int>(std::floor((hole.y - placement_.y) * scaleY));
            const int right = static_cast<int>(std::ceil((hole.x + hole.width - placement_.x) * scaleX));
            const int bottom = static_cast<int>(std::ceil((hole.y + hole.height - placement_.y) * scaleY));
            const cairo_rectangle_int_t cut{left, top, right - left, bottom - top};
            cairo_region_subtract_rectangle(painted, &cut);
        }
        // If the holes cover the whole area no rectangle is added, and clipping to the empty path
        // leaves nothing to paint.
        for (int i = 0; i < cairo_region_num_rectangles(painted); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(painted, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_region_destroy(painted);
        cairo_clip(cr);
    }

    VideoPlacement placement_;
    std::shared_ptr<FrameSlot> slot_;
    // Declared after slot_ because members are initialised in this order and subscribing already
    // uses the slot.
    std::unique_ptr<Subscription> frames_;
    GtkWidget* area_ = nullptr;
    Surface picture_;  // the latest frame, converted once
    std::shared_ptr<const std::vector<std::uint8_t>> pictureFrom_;
};

// Signal handlers for VideoLayer, each given the layer as user data. Those connected to the
// overlay and the page are disconnected in its destructor, so the pointer stays valid while they
// can run.
struct VideoLayerSignals {
    static gboolean onChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, VideoLayer* layer) {
        for (const auto& [id, view] : layer->views_) {
            if (view->area() != widget) continue;
            *allocation = view->allocation(webkit_web_view_get_zoom_level(layer->page_));
            return TRUE;
        }
        // Not one of the layer's views: FALSE leaves the placement to the overlay's default.
        return FALSE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, VideoLayer* layer) {
        // At commit a new document replaces the old one, and the rectangles placed for the old one
        // no longer apply.
        if (event == WEBKIT_LOAD_COMMITTED) layer->clear();
    }

    static void onZoom(GObject*, GParamSpec*, VideoLayer* layer) { gtk_widget_queue_resize(layer->overlay_); }

    static void onDestroy(GtkWidget*, VideoLayer* layer) { layer->clear(); }
};

VideoLayer::VideoLayer(WebKitWebView* page, VideoSource source)
    : overlay_(GTK_WIDGET(g_object_ref_sink(gtk_overlay_new()))),
      page_(WEBKIT_WEB_VIEW(g_object_ref(page))),
      source_(std::move(source)) {
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(page_));
    gtk_widget_show(overlay_);
    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(VideoLayerSignals::onChildPosition), this);
    g_signal_connect(overlay_, "destroy", G_CALLBACK(VideoLayerSignals::onDestroy), this);
    g_signal_connect(page_, "load-changed", G_CALLBACK(VideoLayerSignals::onLoadChanged), this);
    g_signal_connect(page_, "notify::zoom-level", G_CALLBACK(VideoLayerSignals::onZoom), this);
}

VideoLayer::~VideoLayer() {
    // Disconnected first, so that neither clearing the views nor dropping the references can call
    // back into a half-destroyed layer.
    g_signal_handlers_disconnect_by_data(overlay_, this);
    g_signal_handlers_disconnect_by_data(page_, this);
    clear();
    g_object_unref(page_);
    g_object_unref(overlay_);
}

VideoLayer::View* VideoLayer::find(const std::string& viewId) const {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& entry) { return entry.first == viewId; });
    return it == views_.end() ? nullptr : it->second.get();
}

void VideoLayer::place(const std::string& viewId, const VideoPlacement& placement) {
    // A known id is updated in place, which keeps its widget and, if the track is unchanged, its
    // subscription and last picture.
    if (View* view = find(viewId)) {
        view->update(source_, placement);
        return;
    }
    views_.emplace_back(viewId, std::make_unique<View>(GTK_OVERLAY(overlay_), source_, placement));
}

void VideoLayer::remove(const std::string& viewId) {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& entry) { return entry.first == viewId; });
    if (it == views_.end()) return;
    // Out of the list first: destroying the widget may lay the overlay out again.
    auto doomed = std::move(it->second);
    views_.erase(it);
}

// The list is emptied before the views die, so a layout caused by destroying a widget finds no
// half-destroyed view. Clearing twice does no harm.
void VideoLayer::clear() { auto doomed = std::exchange(views_, {}); }

}  // namespace lumo::platform
