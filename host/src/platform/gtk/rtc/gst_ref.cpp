/*
 * Runs GStreamer's process-wide setup once and turns launch lines into bins, reporting parse
 * failures as exceptions.
 */
#include "platform/gtk/rtc/gst_ref.hpp"

#include <mutex>

#include "platform/platform.hpp"

namespace lumo::platform::rtc {

void ensureGstInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement* parseBin(const std::string& description, const std::string& what) {
    GError* raw = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &raw);
    GErrorRef error(raw);
    // The parser can return a bin and still set an error, so that bin is released before the
    // throw.
    if (bin == nullptr || error) {
        if (bin != nullptr) gst_object_unref(bin);
        throw PlatformError(what + "：" + (error ? error->message : "无法创建 GStreamer 元件"));
    }
    return bin;
}

}  // namespace lumo::platform::rtc
