#pragma once
// The capture and playback devices GStreamer's device monitor sees, with ids that stay the same
// while the device is plugged in (the sound server's node name, the camera's device path).

#include <gst/gst.h>

#include <string>
#include <vector>

#include "platform/rtc.hpp"

namespace lumo::platform::rtc {

std::vector<MediaDevice> listDevices(bool testMedia);
// The source element of the device with that id; throws PlatformError "无法打开设备：…".
GstElement* createDeviceElement(const std::string& deviceId);

inline constexpr const char* kTestMicrophoneId = "test-microphone";
inline constexpr const char* kTestCameraId = "test-camera";

}  // namespace lumo::platform::rtc
