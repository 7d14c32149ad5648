/*
 * Plays a sound file through a GStreamer playbin and hands the caller a playback object whose
 * lifetime is the sound's lifetime. GstSound::play initialises GStreamer once, builds the player
 * and its output sink, wraps them in a GstPlayback and starts it. From then on the bus watch
 * drives it: the end of the stream either seeks back to the start or closes the stream, and an
 * error closes it. Destroying the object stops the sound.
 */
#include "platform/gtk/gst_sound.hpp"

#include <gst/gst.h>

#include "platform/gtk/private_dir.hpp"

namespace lumo::platform {

namespace {

// One playbin; its bus is watched on the default main context, which the window thread runs.
class GstPlayback : public SoundPlayback {
public:
    GstPlayback(GstElement* playbin, bool loop) : playbin_(playbin), loop_(loop) {
        GstBus* bus = gst_element_get_bus(playbin_);
        watch_ = gst_bus_add_watch(bus, &GstPlayback::onMessage, this);
        gst_object_unref(bus);
    }
    ~GstPlayback() override {
        // GStreamer requires an element to be in the NULL state before its last reference goes.
        gst_element_set_state(playbin_, GST_STATE_NULL);
        // The watch holds a raw pointer to this object, so it must not outlive it.
        if (watch_ != 0) g_source_remove(watch_);
        gst_object_unref(playbin_);
    }
    GstPlayback(const GstPlayback&) = delete;
    GstPlayback& operator=(const GstPlayback&) = delete;

    void start() {
        // Only an immediate failure throws; a start that is still under way passes, and its later
        // error arrives on the bus.
        if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw PlatformError("声音无法播放：没有可用的声音输出");
    }

private:
    static gboolean onMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<GstPlayback*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_EOS:
                if (self->loop_) {
                    // The pipeline stays in PLAYING, so a flushing seek to 0 is enough to start
                    // the next round.
                    gst_element_seek_simple(self->playbin_, GST_FORMAT_TIME,
                                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
                } else {
                    // Ended: the sound server's stream closes now, not when the next sound replaces this one.
                    gst_element_set_state(self->playbin_, GST_STATE_NULL);
                }
                break;
            case GST_MESSAGE_ERROR:
                // A sound that cannot go on ends quietly: the host reports only through bridge replies.
                gst_element_set_state(self->playbin_, GST_STATE_NULL);
                break;
            default: break;
        }
        // TRUE keeps the watch installed, so the id that the destructor removes stays valid.
        return TRUE;
    }

    GstElement* playbin_;
    bool loop_;
    guint watch_ = 0;
};

GstElement* makeSink() {
    if (GstElement* pulse = gst_element_factory_make("pulsesink", nullptr)) {
        GstStructure* props = gst_structure_new("props", "media.role", G_TYPE_STRING, "event", "application.name",
                                                G_TYPE_STRING, "Lumo IM+", nullptr);
        // The property takes its own copy of the structure, hence the free below.
        g_object_set(pulse, "stream-properties", props, nullptr);
        gst_structure_free(props);
        return pulse;
    }
    return gst_element_factory_make("autoaudiosink", nullptr);
}

}  // namespace

std::unique_ptr<SoundPlayback> GstSound::play(const std::string& filePath, bool loop) {
    if (!initialised_) {
        // Set before the attempt: a failed initialisation is remembered in ready_ and later calls
        // throw without trying again.
        initialised_ = true;
        GError* error = nullptr;
        ready_ = gst_init_check(nullptr, nullptr, &error) != FALSE;
        if (error != nullptr) g_error_free(error);
    }
    if (!ready_) throw PlatformError("GStreamer 不可用");

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) throw PlatformError("GStreamer 缺少 playbin");
    GstElement* sink = makeSink();
    if (sink == nullptr) {
        gst_object_unref(playbin);
        throw PlatformError("GStreamer 缺少声音输出");
    }
    // Needs an absolute path; a relative one gives null and ends in the error below.
    gchar* uri = g_filename_to_uri(filePath.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        gst_object_unref(sink);
        gst_object_unref(playbin);
        throw PlatformError("声音文件路径无效：" + filePath);
    }
    g_object_set(playbin, "uri", uri, "audio-sink", sink, nullptr);
    g_free(uri);

    auto playback = std::make_unique<GstPlayback>(playbin, loop);
    // If this throws, the unique_ptr destroys the playback, which releases the playbin and its
    // sink.
    playback->start();
    return playback;
}

std::string privateUserDir() {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR counts as unset and the cache directory is used.
    return ensurePrivateDir(runtime != nullptr && *runtime == '/' ? runtime : g_get_user_cache_dir());
}

}  // namespace lumo::platform
