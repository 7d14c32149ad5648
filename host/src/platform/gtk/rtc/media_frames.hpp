#pragma once
// What subscribers get out of raw buffers: RGBA video frames and the loudest sample of each period.

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/rtc.hpp"

namespace lumo::platform::rtc {

// The raw formats tracks carry between their source and their consumers.
inline constexpr const char* kRawAudioCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";
inline constexpr const char* kRawVideoCaps =
    "video/x-raw,format=I420,width=640,height=480,framerate=30/1,pixel-aspect-ratio=1/1";
inline constexpr int kAudioRate = 48000;

// A raw video buffer of any format as packed RGBA; nothing when the caps are not raw video.
std::optional<VideoFrame> toRgbaFrame(GstBuffer* buffer, GstCaps* caps);

// Collects S16 mono samples and reports the peak (0–1) of each `periodSamples`.
class PeakMeter {
public:
    PeakMeter(std::function<void(double)> onLevel, int periodSamples = kAudioRate / 10)
        : onLevel_(std::move(onLevel)), period_(periodSamples) {}
    void add(GstBuffer* buffer);

private:
    std::function<void(double)> onLevel_;
    int period_;
    int counted_ = 0;
    int peak_ = 0;
};

// The loudest S16 sample of a buffer, 0–1.
double bufferPeak(GstBuffer* buffer);

// Fills a raw buffer with silence (audio) or black (I420 video), for a disabled track.
GstBuffer* blankCopy(GstBuffer* buffer, GstCaps* caps);

}  // namespace lumo::platform::rtc
