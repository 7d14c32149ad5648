/*
 * Lists media devices through GStreamer's device monitor and turns a listed id back into a source
 * element. Both public functions rest on probe, which takes a fresh snapshot per call, so an id is
 * resolved against what is plugged in at that moment. With test media, listing returns two fixed
 * entries and leaves the monitor alone.
 */
#include "platform/gtk/rtc/device_list.hpp"

#include <utility>

#include "platform/gtk/rtc/gst_ref.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {

namespace {

struct FoundDevice {
    MediaDevice description;
    GstRef<GstDevice> device;
};

// An empty result marks a device of no wanted class, which probe then skips.
std::string kindOf(GstDevice* device) {
    if (gst_device_has_classes(device, "Audio/Source")) return "audioinput";
    if (gst_device_has_classes(device, "Video/Source")) return "videoinput";
    if (gst_device_has_classes(device, "Audio/Sink")) return "audiooutput";
    return {};
}

// The first property that names the device itself rather than its place in the list.
std::string stableName(GstDevice* device) {
    // Just some device classes have this property, and reading one that is missing would make
    // GObject log a warning, so its presence is tested first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name") != nullptr) {
        gchar* name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        GCharRef owned(name);
        if (name != nullptr && *name != '\0') return name;
    }
    GstStructure* props = gst_device_get_properties(device);
    std::string found;
    // Keys are tried in this order and the first non-empty value wins, so reordering them would
    // change the ids of existing devices.
    for (const char* key : {"node.name", "api.v4l2.path", "device.path", "object.path", "device.name"}) {
        if (props == nullptr) break;
        if (const char* value = gst_structure_get_string(props, key); value != nullptr && *value != '\0') {
            found = value;
            break;
        }
    }
    if (props != nullptr) gst_structure_free(props);
    if (!found.empty()) return found;
    // With no better name left, the label shown to the user has to serve.
    GCharRef display(gst_device_get_display_name(device));
    return display ? display.get() : "";
}

std::vector<FoundDevice> probe() {
    ensureGstInitialised();
    GstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
    for (const char* classes : {"Audio/Source", "Video/Source", "Audio/Sink"})
        gst_device_monitor_add_filter(monitor.get(), classes, nullptr);
    // The monitor can still be asked for devices when it failed to start, as it then probes
    // directly; stopping is for a started one.
    const bool started = gst_device_monitor_start(monitor.get());
    GList* list = gst_device_monitor_get_devices(monitor.get());
    if (started) gst_device_monitor_stop(monitor.get());

    std::vector<FoundDevice> found;
    for (GList* item = list; item != nullptr; item = item->next) {
        GstRef<GstDevice> device(GST_DEVICE(item->data));  // takes the list's reference
        const std::string kind = kindOf(device.get());
        if (kind.empty()) continue;
        GCharRef label(gst_device_get_display_name(device.get()));
        // The kind prefix keeps an input and an output with the same name apart: a camera at
        // /dev/video0 becomes "videoinput:/dev/video0".
        MediaDevice description{
            .deviceId = kind + ":" + stableName(device.get()), .kind = kind, .label = label ? label.get() : ""};
        found.push_back({std::move(description), std::move(device)});
    }
    // Frees the list nodes alone, since the device references have moved into the GstRef objects.
    g_list_free(list);
    return found;
}

}  // namespace

std::vector<MediaDevice> listDevices(bool testMedia) {
    if (testMedia) {
        return {{.deviceId = kTestMicrophoneId, .kind = "audioinput", .label = "测试麦克风"},
                {.deviceId = kTestCameraId, .kind = "videoinput", .label = "测试摄像头"}};
    }
    std::vector<MediaDevice> devices;
    for (auto& found : probe()) devices.push_back(std::move(found.description));
    return devices;
}

GstElement* createDeviceElement(const std::string& deviceId) {
    // Should two devices share an id, the first in the monitor's order is taken.
    for (auto& found : probe()) {
        if (found.description.deviceId != deviceId) continue;
        GstElement* element = gst_device_create_element(found.device.get(), nullptr);
        if (element == nullptr) throw PlatformError("无法打开设备：" + found.description.label);
        return element;
    }
    throw PlatformError("无法打开设备：找不到设备 " + deviceId);
}

}  // namespace lumo::platform::rtc
