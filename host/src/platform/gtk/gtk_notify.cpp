// Desktop notifications through org.freedesktop.Notifications (libnotify).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libnotify/notify.h>

#include <algorithm>

#include "platform/gtk/gtk_platform.hpp"

namespace lumo::platform {

namespace {

constexpr int kMaxImageSide = 128;

bool serverHas(const char* capability) {
    // Asks the daemon over D-Bus on each call. The list and its strings belong to the caller;
    // without an answer it is null and the capability counts as absent.
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* it = caps; it != nullptr; it = it->next) {
        if (g_strcmp0(static_cast<const char*>(it->data), capability) == 0) found = true;
    }
    g_list_free_full(caps, g_free);
    return found;
}

// Message text comes from other people: where the daemon reads markup it must stay text.
std::string bodyFor(const std::string& body) {
    if (!serverHas("body-markup")) return body;
    // Escaping turns characters such as the ampersand and the less-than sign into entities, so the
    // daemon shows them literally.
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    std::string text = escaped;
    g_free(escaped);
    return text;
}

// A decoded image no larger than kMaxImageSide on either side, or null when the bytes are no image.
GdkPixbuf* decodeImage(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool ok =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr);
    // A loader has to be closed before it is released, and a failed write skips the close in the
    // condition above.
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    // Borrowed from the loader: the result needs a reference of its own, or a scaled copy, before
    // the loader goes.
    GdkPixbuf* image = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    GdkPixbuf* result = nullptr;
    if (image != nullptr) {
        const int w = gdk_pixbuf_get_width(image);
        const int h = gdk_pixbuf_get_height(image);
        // Capped at 1, so small images are not enlarged. 1024x4 gives 0.125: the width becomes
        // 128, the height 0.5 truncates to 0 and is raised to 1.
        const double scale = std::min(1.0, static_cast<double>(kMaxImageSide) / std::max(w, h));
        result = scale < 1.0 ? gdk_pixbuf_scale_simple(image, std::max(1, static_cast<int>(w * scale)),
                                                       std::max(1, static_cast<int>(h * scale)), GDK_INTERP_BILINEAR)
                             : GDK_PIXBUF(g_object_ref(image));
    }
    g_object_unref(loader);
    return result;
}

}  // namespace

bool GtkPlatform::notificationsAvailable() {
    // A failed initialisation is tried again on the next call; a success is kept until the
    // platform's destructor undoes it.
    if (!notifyReady_) notifyReady_ = notify_init("Lumo") != FALSE;
    if (!notifyReady_) return false;
    GList* caps = notify_get_server_caps();
    // No capabilities means that no notification daemon answered.
    if (caps == nullptr) return false;
    g_list_free_full(caps, g_free);
    return true;
}

void GtkPlatform::notify(const std::string& title, const std::string& body) { notifyWithImage(title, body, {}); }

// Sound
void GtkPlatform::notifyWithImage(const std::string& title, const std::string& body, const std::string& imageBytes) {
    // Initialises here too, so callers need not ask notificationsAvailable first.
    if (!notifyReady_) notifyReady_ = notify_init("Lumo") != FALSE;
    if (!notifyReady_) throw PlatformError("通知服务不可用");
    NotifyNotification* note = notify_notification_new(title.c_str(), bodyFor(body).c_str(), nullptr);
    if (!imageBytes.empty()) {
        // Bytes that do not decode cost only the picture; the text is still shown.
        if (GdkPixbuf* image = decodeImage(imageBytes)) {
            notify_notification_set_image_from_pixbuf(note, image);
            g_object_unref(image);
        }
    }
    GError* error = nullptr;
    const bool shown = notify_notification_show(note, &error) != FALSE;
    g_object_unref(note);
    if (!shown) {
        // Copies the message out before the error is freed.
        std::string text =
            std::string("cannot show the notification") + (error != nullptr ? std::string(": ") + error->message : "");
        if (error != nullptr) g_error_free(error);
        throw PlatformError(text);
    }
}

}  // namespace lumo::platform
