#pragma once
// Owning handles for GStreamer and GLib objects, so that every exit path of the engine lets go of them.

#include <gst/gst.h>

#include <memory>
#include <string>

namespace lumo::platform::rtc {

struct GstObjectUnref {
    void operator()(gpointer p) const {
        if (p != nullptr) gst_object_unref(p);
    }
};
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorRef = std::unique_ptr<GError, GErrorFree>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharRef = std::unique_ptr<gchar, GFreeDeleter>;

// Initialises GStreamer once per process.
void ensureGstInitialised();

// A bin built from a launch line, its unlinked pads ghosted; throws PlatformError naming `what`.
GstElement* parseBin(const std::string& description, const std::string& what);

}  // namespace lumo::platform::rtc
