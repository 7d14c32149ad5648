#pragma once
// Native video views over an app window's page: the web view sits in an overlay, and each view is a
// drawing area above it showing the latest frame of one video track. Window thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtc.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace lumo::platform {

// The frames of a video track as they come, on any thread (RtcEngine::watchVideo). Throws PlatformError.
// A frame without pixels (an engine may send one when the track ends) turns the view black.
using VideoSource = std::function<std::unique_ptr<Subscription>(const std::string& trackId,
                                                                std::function<void(const VideoFrame&)> onFrame)>;

class VideoLayer {
public:
    // Takes the web view into the overlay: its window holds widget() instead of the view.
    VideoLayer(WebKitWebView* page, VideoSource source);
    ~VideoLayer();
    VideoLayer(const VideoLayer&) = delete;
    VideoLayer& operator=(const VideoLayer&) = delete;

    GtkWidget* widget() const { return overlay_; }
    // Shows the frames of placement.trackId over that rectangle of the page (windowLabel is not read).
    // A view placed again moves and keeps its place in the stack; it subscribes again only for
    // another track. Throws PlatformError from the source, leaving the view as it was.
    void place(const std::string& viewId, const VideoPlacement& placement);
    // Unknown ids are ignored.
    void remove(const std::string& viewId);
    // Every view goes, as it does when the page is replaced or the overlay destroyed.
    void clear();

    class View;

private:
    friend struct VideoLayerSignals;
    View* find(const std::string& viewId) const;

    GtkWidget* overlay_;
    WebKitWebView* page_;
    VideoSource source_;
    std::vector<std::pair<std::string, std::unique_ptr<View>>> views_;  // bottom first
};

}  // namespace lumo::platform
