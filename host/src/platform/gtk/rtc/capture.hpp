#pragma once
// A local track: one capture pipeline (microphone, camera or a test source) whose raw buffers go to
// the track's hub; disabled, it hands on silence or black frames of the same shape.

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gtk/rtc/gst_ref.hpp"
#include "platform/gtk/rtc/track_hub.hpp"

namespace lumo::platform::rtc {

class CaptureTrack {
public:
    // Takes `source` (floating or owned). Starts capturing; throws PlatformError "无法打开设备：…".
    CaptureTrack(std::shared_ptr<TrackHub> hub, GstElement* source, bool testMedia);
    ~CaptureTrack();
    CaptureTrack(const CaptureTrack&) = delete;
    CaptureTrack& operator=(const CaptureTrack&) = delete;

    const std::shared_ptr<TrackHub>& hub() const { return hub_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    static GstFlowReturn onSample(GstElement* sink, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    std::string firstError();

    std::shared_ptr<TrackHub> hub_;
    GstRef<GstElement> pipeline_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> opened_{false};
    std::mutex errorMutex_;
    std::string error_;
};

// The source element of a capture: the test sources, or a device (by the id `devices()` gave, or the
// default one when `deviceId` is empty). Throws PlatformError naming the device.
GstElement* makeCaptureSource(const std::string& kind, const std::string& deviceId, bool testMedia);

}  // namespace lumo::platform::rtc
