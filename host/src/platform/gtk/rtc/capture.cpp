/*
 * Captures one local audio or video track and publishes its raw buffers to the track's hub.
 * makeCaptureSource picks the source element, and the constructor links it to a converter chain
 * ending in an appsink and starts the pipeline. From then on GStreamer's threads drive onSample
 * and onBusMessage, while enabled_, opened_ and the locked error text carry state between them and
 * the owner.
 */
#include "platform/gtk/rtc/capture.hpp"

#include <gst/app/gstappsink.h>

#include "platform/gtk/rtc/device_list.hpp"
#include "platform/gtk/rtc/media_frames.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {

namespace {

// Five seconds bound how long the constructor can block on a device that changes state
// asynchronously.
constexpr GstClockTime kOpenTimeout = 5 * GST_SECOND;

std::string convertChain(const std::string& kind, bool testMedia) {
    // Audio takes the same chain for test and real sources; just the video chain depends on
    // testMedia, because the test picture is already raw and needs no decodebin.
    if (kind == "audio") return std::string("audioconvert ! audioresample ! ") + kRawAudioCaps;
    // Cameras give raw or MJPEG frames of their own size; every track leaves as 640×480 at 30 frames/s.
    return std::string(testMedia ? "" : "decodebin ! ") + "videoconvert ! videoscale add-borders=true ! videorate ! " +
           kRawVideoCaps;
}

}  // namespace

CaptureTrack::CaptureTrack(std::shared_ptr<TrackHub> hub, GstElement* source, bool testMedia) : hub_(std::move(hub)) {
    const std::string& kind = hub_->info().kind;
    const std::string label = hub_->info().label;
    GstElement* chain =
        parseBin(convertChain(kind, testMedia) + " ! appsink name=out sync=false max-buffers=4 drop=true",
                 "无法打开设备：" + label);
    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    // The pipeline takes over both elements here, so later failures release them along with it.
    gst_bin_add_many(GST_BIN(pipeline_.get()), source, chain, nullptr);
    if (!gst_element_link(source, chain)) throw PlatformError("无法打开设备：" + label + "（格式不符）");

    GstRef<GstElement> sink(gst_bin_get_by_name(GST_BIN(chain), "out"));
    g_object_set(sink.get(), "emit-signals", TRUE, nullptr);
    g_signal_connect(sink.get(), "new-sample", G_CALLBACK(&CaptureTrack::onSample), this);

    GstRef<GstBus> bus(gst_element_get_bus(pipeline_.get()));
    // A sync handler runs on the thread that posts the message, so an error raised during start-up
    // is already recorded when the constructor looks for it, with no main loop needed.
    gst_bus_set_sync_handler(bus.get(), &CaptureTrack::onBusMessage, this, nullptr);

    // A live source does not preroll; only a camera behind decodebin may take a moment to settle.
    GstStateChangeReturn change = gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    if (change == GST_STATE_CHANGE_ASYNC)
        change = gst_element_get_state(pipeline_.get(), nullptr, nullptr, kOpenTimeout);
    const bool started = change != GST_STATE_CHANGE_FAILURE;
    // A state change can succeed or still be pending although an element has posted an error, so
    // both signs are checked. The pipeline must go to NULL before it is released.
    if (const std::string error = firstError(); !started || !error.empty()) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        throw PlatformError("无法打开设备：" + label + (error.empty() ? "" : "（" + error + "）"));
    }
    // Up to here an error becomes the constructor's exception; from here on it ends the hub
    // instead.
    opened_ = true;
}

CaptureTrack::~CaptureTrack() {
    // Going to NULL first stops the streaming threads, so onSample no longer touches this object
    // or publishes by the time the hub ends.
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    hub_->end();
}

std::string CaptureTrack::firstError() {
    std::lock_guard lock(errorMutex_);
    return error_;
}

GstFlowReturn CaptureTrack::onSample(GstElement* sink, gpointer data) {
    auto* self = static_cast<CaptureTrack*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    // A null sample means the sink has reached its end or is stopping.
    if (sample == nullptr) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    if (self->enabled_) {
        self->hub_->publish(buffer, caps);
    } else {
        // The device buffer stays untouched; a blank of the same shape keeps the stream's rhythm
        // while the track is disabled. This function owns that copy and releases it after
        // publishing.
        GstBuffer* blank = blankCopy(buffer, caps);
        self->hub_->publish(blank, caps);
        gst_buffer_unref(blank);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply CaptureTrack::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<CaptureTrack*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* raw = nullptr;
        gst_message_parse_error(message, &raw, nullptr);
        GErrorRef error(raw);
        {
            std::lock_guard lock(self->errorMutex_);
            // The first error is kept, since later ones tend to be consequences of it.
            if (self->error_.empty()) self->error_ = error ? error->message : "设备出错";
        }
        // The device is gone (unplugged, taken): the track ends where it is sent and shown.
        if (self->opened_) self->hub_->end();
    }
    // No one reads this bus, so messages that were passed on would pile up in it.
    return GST_BUS_DROP;
}

GstElement* makeCaptureSource(const std::string& kind, const std::string& deviceId, bool testMedia) {
    if (testMedia) {
        const char* launch = kind == "audio" ? "audiotestsrc is-live=true wave=sine freq=440 volume=0.4"
                                             : "videotestsrc is-live=true pattern=ball background-color=0xff2f6fb4";
        GError* raw = nullptr;
        GstElement* source = gst_parse_launch(launch, &raw);
        GErrorRef error(raw);
        if (source == nullptr) throw PlatformError(std::string("无法打开设备：测试源（") + launch + "）");
        return source;
    }
    // A chosen id is looked up among the devices present; an empty one falls through to the
    // default source of that kind.
    if (!deviceId.empty()) return createDeviceElement(deviceId);
    GstElement* source = gst_element_factory_make(kind == "audio" ? "pulsesrc" : "v4l2src", nullptr);
    if (source == nullptr) throw PlatformError(kind == "audio" ? "无法打开设备：麦克风" : "无法打开设备：摄像头");
    return source;
}

}  // namespace lumo::platform::rtc
