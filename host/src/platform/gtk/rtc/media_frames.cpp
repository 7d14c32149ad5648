/*
 * Turns raw GStreamer buffers into what subscribers and disabled tracks need. Video of whatever
 * raw format is copied or converted into a tightly packed RGBA vector, audio is reduced to peak
 * levels, and a buffer can be replaced by a blank one with the same size and timing. The input
 * buffers are mapped for reading and stay the caller's.
 */
#include "platform/gtk/rtc/media_frames.hpp"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumo::platform::rtc {

std::optional<VideoFrame> toRgbaFrame(GstBuffer* buffer, GstCaps* caps) {
    GstVideoInfo in;
    if (caps == nullptr || !gst_video_info_from_caps(&in, caps)) return std::nullopt;
    const int width = GST_VIDEO_INFO_WIDTH(&in);
    const int height = GST_VIDEO_INFO_HEIGHT(&in);
    // Four bytes per pixel with no row padding: 640x480 takes 1,228,800 bytes.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);

    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &in, buffer, GST_MAP_READ)) return std::nullopt;
    if (GST_VIDEO_INFO_FORMAT(&in) == GST_VIDEO_FORMAT_RGBA) {
        const auto* rows = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&source, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, 0);
        // Copied row by row because the source stride may be wider than width * 4.
        for (int y = 0; y < height; ++y) std::memcpy(pixels->data() + y * width * 4, rows + y * stride, width * 4);
    } else {
        GstVideoInfo out;
        gst_video_info_set_format(&out, GST_VIDEO_FORMAT_RGBA, width, height);
        // The converter refuses to change the frame rate, even one the frame does not carry.
        GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
        GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
        // Wraps the vector's memory without taking it over: there is no free callback, so the
        // pixels must outlive this buffer, which is released before they are returned.
        GstBuffer* target = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_NO_SHARE, pixels->data(), pixels->size(), 0,
                                                        pixels->size(), nullptr, nullptr);
        GstVideoFrame dest;
        if (gst_video_frame_map(&dest, &out, target, GST_MAP_WRITE)) {
            GstVideoConverter* converter = gst_video_converter_new(&in, &out, nullptr);
            gst_video_converter_frame(converter, &source, &dest);
            gst_video_converter_free(converter);
            gst_video_frame_unmap(&dest);
        }
        gst_buffer_unref(target);
    }
    gst_video_frame_unmap(&source);
    return VideoFrame{.width = width, .height = height, .rgba = std::move(pixels)};
}

void PeakMeter::add(GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
    const std::size_t count = map.size / sizeof(std::int16_t);
    for (std::size_t i = 0; i < count; ++i) {
        // Widened to int first, since the absolute value of -32768 does not fit 16 bits.
        peak_ = std::max(peak_, std::abs(static_cast<int>(samples[i])));
        // The count carries over between buffers, so a period may span several of them; the
        // default is 4800 samples, a tenth of a second.
        if (++counted_ == period_) {
            // A sample of -32768 gives slightly more than 1, hence the cap.
            onLevel_(std::min(1.0, peak_ / 32767.0));
            counted_ = 0;
            peak_ = 0;
        }
    }
    gst_buffer_unmap(buffer, &map);
}

double bufferPeak(GstBuffer* buffer) {
    double peak = 0;
    // The period is the buffer's whole sample count, so the callback fires once, on the last
    // sample. An empty buffer never fires it and the peak stays 0.
    PeakMeter meter([&peak](double level) { peak = level; }, static_cast<int>(gst_buffer_get_size(buffer) / 2));
    meter.add(buffer);
    return peak;
}

GstBuffer* blankCopy(GstBuffer* buffer, GstCaps* caps) {
    GstBuffer* blank = gst_buffer_new_allocate(nullptr, gst_buffer_get_size(buffer), nullptr);
    // Carries over flags, timestamps and metas but no memory, so the blank buffer takes the
    // original's place in time.
    gst_buffer_copy_into(blank, buffer, GST_BUFFER_COPY_METADATA, 0, -1);
    GstMapInfo map;
    if (!gst_buffer_map(blank, &map, GST_MAP_WRITE)) return blank;
    std::memset(map.data, 0, map.size);
    GstVideoInfo info;
    const GstStructure* s = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
    if (s != nullptr && gst_structure_has_name(s, "video/x-raw") && gst_video_info_from_caps(&info, caps) &&
        GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420) {
        // Black in I420: luma 16, chroma at the middle.
        const std::size_t luma = GST_VIDEO_INFO_PLANE_OFFSET(&info, 1);
        std::memset(map.data, 16, std::min(luma, map.size));
        if (luma < map.size) std::memset(map.data + luma, 128, map.size - luma);
    }
    gst_buffer_unmap(blank, &map);
    return blank;
}

}  // namespace lumo::platform::rtc
