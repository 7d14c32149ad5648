/*
 * Runs the app's windows on GTK and WebKitGTK, each a top-level window holding a web view. install
 * stores the hooks and builds the web context, and has to come before createWindow. From then on
 * the callbacks in GtkSignals turn toolkit signals into window events, page messages and file
 * requests for those hooks, and ScriptReply carries an answer back to the page. windows_ owns the
 * records by label and order_ keeps creation order; createWindow and forget change both together.
 * Work from other threads enters through post, which queues it for the main loop.
 */
#include "platform/gtk/gtk_platform.hpp"

#include "platform/gtk/gst_sound.hpp"
#include "platform/gtk/gtk_tray.hpp"
#include "platform/gtk/rtc/gst_rtc_engine.hpp"
#include "platform/gtk/video_view.hpp"

#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumo::platform {

namespace {

// The same name has to appear in the signal detail, in the registration and in the script that
// pageTransport returns. It is pasted into that script after a dot, so it must be a valid
// JavaScript identifier.
constexpr const char* kMessageHandler = "lumo";

// Owns a GError and turns it into a PlatformError naming `what`.
[[noreturn]] void fail(const std::string& what, GError* error) {
    // The message belongs to the error, so it is copied before the error is freed. A null error
    // leaves just `what`, without the colon.
    std::string text = what + (error != nullptr ? std::string(": ") + error->message : std::string());
    if (error != nullptr) g_error_free(error);
    throw PlatformError(text);
}

// A prefix match, so a "file:" or "javascript:" address matches none of these and is not passed
// on.
bool handedToSystem(std::string_view uri) {
    static constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "mailto:", "tel:"};
    return std::any_of(kSchemes.begin(), kSchemes.end(), [&](auto s) { return uri.starts_with(s); });
}

// Navigations an app window may make besides its own pages.
bool allowedInAppWindow(std::string_view uri) {
    // The slash after the origin matters: without it, an origin that merely begins with the same
    // text would pass too.
    return isAppUrl(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
           uri.starts_with(std::string("blob:") + std::string(kAppOrigin) + "/");
}

// Answers one page message once; WebKit objects are released on the window thread.
class ScriptReply {
public:
    // WebKit lends both objects for the length of the signal. Taking references keeps them alive
    // for an answer given after the handler has returned.
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ScriptReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    // A copy would release the same two references a second time.
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    void answer(const std::string& json) {
        // A message takes one reply, so later answers are dropped. The flag is a plain bool, so
        // calls must not race.
        if (answered_) return;
        answered_ = true;
        JSCValue* value = jsc_value_new_string(context_, json.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

}  // namespace

// Signal handlers receive the address of this record as their data, so it lives behind a
// unique_ptr and must not move while they are connected. The window and view pointers are
// borrowed; destroying the GTK window ends both the widgets and, through onDestroy, the record.
struct GtkPlatform::Window {
    GtkPlatform* owner;
    std::string label;
    GtkWindow* window;
    WebKitWebView* view;
    bool resizable;
    // These three flags follow window system events, so windows() may report the old minimised or
    // maximised state just after a request.
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    // Last size seen by onConfigure, kept to tell a resize from a move.
    int width = 0;
    int height = 0;
    // Last button press on the page: a drag the page asks for continues it.
    struct Press {
        // The button, screen position and time are what GTK needs to begin a move drag on behalf
        // of the earlier press.
        guint button = 0;
        double xRoot = 0;
        double yRoot = 0;
        guint32 time = 0;
        bool held = false;
    };
    Press press{};
    std::unique_ptr<VideoLayer> videos{};  // holds the page
};

struct GtkPlatform::Child {
    std::string parentLabel;
    GtkWidget* view;
};

// Callbacks that GTK and WebKit call on the window thread. Those given a Window* rely on forget to
// disconnect them before the record is freed. In the gboolean handlers FALSE lets normal
// processing go on and TRUE stops it.
struct GtkSignals {
    // Asks the hook whether the window may close. FALSE, also given when no hook is installed,
    // lets GTK destroy the window, which then reaches onDestroy. requestClose calls this directly
    // with a null event, so the event must stay unused.
    static gboolean onDelete(GtkWidget*, GdkEvent*, GtkPlatform::Window* w) {
        if (!w->owner->hooks_.onWindowEvent) return FALSE;
        const auto action = w->owner->hooks_.onWindowEvent({WindowEventKind::CloseRequested, w->label});
        return action == CloseAction::Cancel ? TRUE : FALSE;
    }

    static void onDestroy(GtkWidget*, GtkPlatform::Window* w) {
        // Owner and label are taken out first because the record is gone after forget. Destroyed
        // is raised last, so the hook sees a window list without this one.
        GtkPlatform* owner = w->owner;
        const std::string label = w->label;
        owner->forget(label);  // frees w
        owner->emit({WindowEventKind::Destroyed, label});
    }

    static gboolean onState(GtkWidget*, GdkEventWindowState* event, GtkPlatform::Window* w) {
        // The state is a bit mask. A change of the maximised bit is reported as Resized, while
        // minimising just updates the record.
        const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        w->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        if (maximized != w->maximized) {
            w->maximized = maximized;
            w->owner->emit({WindowEventKind::Resized, w->label, maximized});
        }
        return FALSE;
    }

    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, GtkPlatform::Window* w) {
        // Configure events also come when a window is merely moved; comparing sizes keeps those
        // quiet. The stored size starts at 0 x 0, so the first event reports Resized.
        if (event->width != w->width || event->height != w->height) {
            w->width = event->width;
            w->height = event->height;
            w->owner->emit({WindowEventKind::Resized, w->label, w->maximized});
        }
        return FALSE;
    }

    static gboolean onFocusIn(GtkWidget*, GdkEvent*, GtkPlatform::Window* w) {
        w->focused = true;
        gtk_window_set_urgency_hint(w->window, FALSE);
        w->owner->emit({WindowEventKind::FocusGained, w->label});
        return FALSE;
    }

    static gboolean onFocusOut(GtkWidget*, GdkEvent*, GtkPlatform::Window* w) {
        w->focused = false;
        w->owner->emit({WindowEventKind::FocusLost, w->label});
        return FALSE;
    }

    static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, GtkPlatform::Window* w) {
        // GDK adds separate double and triple click events to the plain presses; those are
        // skipped. FALSE is returned so that the page still gets the press.
        if (event->type == GDK_BUTTON_PRESS)
            w->press = {event->button, event->x_root, event->y_root, event->time, true};
        return FALSE;
    }

    static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, GtkPlatform::Window* w) {
        // Tracks just the latest button. Press 1, then 3: releasing 1 leaves the press held,
        // releasing 3 ends it.
        if (event->button == w->press.button) w->press.held = false;
        return FALSE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, GtkPlatform::Window* w) {
        // Committed means the new page has replaced the old one; finished comes when loading ends,
        // also after a failed load.
        if (event == WEBKIT_LOAD_COMMITTED) w->owner->emit({WindowEventKind::PageCommitted, w->label});
        if (event == WEBKIT_LOAD_FINISHED) w->owner->emit({WindowEventKind::PageLoaded, w->label});
    }

    static gboolean onMap(GtkWidget*, GdkEvent*, GtkPlatform::Window* w) {
        // Comes from the window system once the window is mapped, so show() has usually returned
        // before this event.
        w->owner->emit({WindowEventKind::Shown, w->label});
        return FALSE;
    }

    static void onHide(GtkWidget*, GtkPlatform::Window* w) { w->owner->emit({WindowEventKind::Hidden, w->label}); }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   GtkPlatform::Window* w) {
        // Response decisions keep WebKit's default. This test must come before the cast below,
        // which is valid for navigation and new-window decisions.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool linkClick =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        // An allowed address passes only as a navigation in place. A request for a new window goes
        // on to be ignored, whatever its address.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && allowedInAppWindow(uri)) return FALSE;
        // App windows never leave the app; links to the outside go to the system instead.
        webkit_policy_decision_ignore(decision);
        // A script that navigates to a web address by itself is stopped and nothing is opened. A
        // clicked "mailto:" link is also stopped here, but is then passed to the hook. A
        // new-window request for "about:blank" is ignored and, having no listed scheme, goes
        // nowhere.
        const bool userAsked = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || linkClick;
        if (userAsked && handedToSystem(uri) && w->owner->hooks_.onExternalLink) w->owner->hooks_.onExternalLink(uri);
        return TRUE;
    }

    // The microphone, for voice messages, is granted to the app's own pages and refused to any other;
    // other kinds of request keep WebKit's default answer.
    static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, GtkPlatform::Window*) {
        if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        const char* uri = webkit_web_view_get_uri(view);
        // One answer covers the whole request, so asking for microphone and camera together is
        // refused altogether.
        const bool microphoneOnly = webkit_user_media_permission_is_for_audio_device(media) &&
                                    !webkit_user_media_permission_is_for_video_device(media) &&
                                    !webkit_user_media_permission_is_for_display_device(media);
        if (microphoneOnly && uri != nullptr && isAppUrl(uri)) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    }

    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    GtkPlatform::Window* w) {
        const char* uri = webkit_web_view_get_uri(w->view);
        // The URI is null while nothing has been loaded. FALSE tells WebKit that the message was
        // not handled here.
        if (uri == nullptr || !isAppUrl(uri) || !jsc_value_is_string(value) || !w->owner->hooks_.onPageMessage) {
            return FALSE;
        }
        char* text = jsc_value_to_string(value);
        std::string body(text);
        g_free(text);
        // The reply function must be copyable while ScriptReply is not, so its copies share one.
        // The last copy to go releases the WebKit references, whether or not an answer was given.
        auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
        w->owner->hooks_.onPageMessage(
            PageMessage{w->label, std::move(body), [answer](std::string json) { answer->answer(json); }});
        // Says that the message was taken; the answer itself may follow later.
        return TRUE;
    }

    static void onAppScheme(WebKitURISchemeRequest* request, GtkPlatform* owner) {
        const std::string uri = webkit_uri_scheme_request_get_uri(request);
        // Each request has to be finished once, with an error or a response, or the page would
        // wait for it. Finishing with an error does not take ownership, so the error is freed
        // here.
        if (!isAppUrl(uri) || !owner->hooks_.serveAppFile) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such app resource: %s", uri.c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // An exception must not unwind through WebKit's C code, so a failure in the hook becomes a
        // load error for this resource.
        try {
            std::string path = webkit_uri_scheme_request_get_path(request);
            // The response reads straight from this object's bytes without a copy. It therefore
            // lives on the heap, and the GBytes deletes it when the last reference to them goes.
            auto resource = new AppResource(owner->hooks_.serveAppFile(path));
            GBytes* bytes = g_bytes_new_with_free_func(
                resource->bytes.data(), resource->bytes.size(), [](gpointer r) { delete static_cast<AppResource*>(r); },
                resource);
            GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
            WebKitURISchemeResponse* response =
                webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
            // The resource is still alive here because `bytes` holds a reference until the end of
            // this block.
            webkit_uri_scheme_response_set_content_type(response, resource->mimeType.c_str());
            webkit_uri_scheme_response_set_status(response, 200, nullptr);
            webkit_uri_scheme_request_finish_with_response(request, response);
            // Gives up this function's own references; WebKit holds the ones it needs to finish
            // sending.
            g_object_unref(response);
            g_object_unref(stream);
            g_bytes_unref(bytes);
        } catch (const std::exception& e) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
        }
    }
};

GtkPlatform::GtkPlatform(int& argc, char**& argv) : windowThread_(std::this_thread::get_id()) {
    // Copied before GTK starts, because gtk_init_check removes the options it understands from
    // argv and relaunch passes on the full list.
    argv_.assign(argv, argv + argc);
    if (!gtk_init_check(&argc, &argv)) throw PlatformError("cannot open the display");
}

GtkPlatform::~GtkPlatform() {
    // Cleared first, so that the windows destroyed below no longer call into the application.
    hooks_ = {};
    // Works on a copy because each destroy runs onDestroy and forget, which remove labels from
    // order_ during the loop.
    for (auto& label : std::vector<std::string>(order_)) {
        auto it = windows_.find(label);
        if (it != windows_.end()) gtk_widget_destroy(GTK_WIDGET(it->second->window));
    }
    if (webContext_ != nullptr) g_object_unref(webContext_);
    if (notifyReady_) notify_uninit();
}

void GtkPlatform::install(Hooks hooks) {
    hooks_ = std::move(hooks);
    // Persistent storage (localStorage, IndexedDB, cookies) under the user's data directory.
    const std::string dataDir = appDataDir();
    const std::string cacheDir = std::string(g_get_user_cache_dir()) + "/lumo-im";
    // Storage lives under appDataDir while the cache goes to the user's cache directory, so
    // emptying the cache leaves localStorage and cookies alone.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                                     "base-cache-directory", cacheDir.c_str(), nullptr);
    webContext_ = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager.
    g_object_unref(data);
    // Every page comes from the executable: no page cache and only a small memory cache are needed.
    webkit_web_context_set_cache_model(webContext_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    const std::string scheme(kAppScheme);
    // The platform is passed as a plain pointer, so it has to outlive the requests made through
    // this context.
    webkit_web_context_register_uri_scheme(
        webContext_, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer owner) {
            GtkSignals::onAppScheme(request, static_cast<GtkPlatform*>(owner));
        },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext_);
    // Page features such as getUserMedia need a secure context, which a custom scheme is not by
    // default.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void GtkPlatform::post(std::function<void()> task) {
    // GLib allows this call from any thread, and the task runs on the main loop. The priority is
    // raised from the usual idle level so that tasks are not held back behind redraws. The
    // function is moved to the heap and deleted by the last callback once the source is removed. A
    // task must not throw, as the exception would unwind through GLib's C frames.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removes the source, so the task runs once.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int GtkPlatform::run() {
    gtk_main();
    return exitCode_;
}

void GtkPlatform::quit(int exitCode) {
    // Stored before the loop is told to stop, because run returns it. The loop must be running
    // when this is called.
    exitCode_ = exitCode;
    gtk_main_quit();
}

void GtkPlatform::relaunch() {
    std::vector<char*> args;
    // Names the running executable whatever the working directory or argv[0] was. Arguments "app",
    // "--x" become "/proc/self/exe", "--x" and the closing null that the spawn call requires.
    std::string self = "/proc/self/exe";
    args.push_back(self.data());
    for (std::size_t i = 1; i < argv_.size(); ++i) args.push_back(argv_[i].data());
    args.push_back(nullptr);
    GError* error = nullptr;
    // Starts the new process and returns; ending this one is left to the caller.
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        fail("cannot restart", error);
    }
}

void GtkPlatform::createWindow(const WindowOptions& o) {
    // The context is created by install, which therefore has to run first.
    if (webContext_ == nullptr) throw PlatformError("平台未初始化");
    if (windows_.contains(o.label)) throw PlatformError("窗口已存在：" + o.label);

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, o.title.c_str());
    gtk_window_set_role(window, o.label.c_str());
    gtk_window_set_default_size(window, o.width, o.height);
    gtk_window_set_resizable(window, o.resizable);
    gtk_window_set_decorated(window, o.decorations);
    gtk_window_set_keep_above(window, o.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(window, o.skipTaskbar);
    gtk_window_set_skip_pager_hint(window, o.skipTaskbar);
    // GTK takes both minimums together, so a missing one becomes 1: a minimum width of 800 alone
    // gives 800 x 1.
    if (o.minWidth || o.minHeight) {
        GdkGeometry hints{};
        hints.min_width = o.minWidth.value_or(1);
        hints.min_height = o.minHeight.value_or(1);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A position needs both coordinates and wins over centring. With just one of them given, the
    // window is treated as having none.
    if (o.x && o.y) {
        gtk_window_move(window, *o.x, *o.y);
    } else if (o.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (hooks_.appPageScript) {
        const std::string source = hooks_.appPageScript(o.label);
        const std::string appPages = std::string(kAppOrigin) + "/*";
        const char* allow[] = {appPages.c_str(), nullptr};
        // Injected at document start, so it runs before the page's own scripts. The allow list and
        // the top-frame setting keep it out of other origins and out of embedded frames.
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    // Software rendering: no GL context in the web process, which saves about a quarter of the
    // memory of a window and some start-up time; the app's pages do not need compositing.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-access-clipboard", TRUE, "hardware-acceleration-policy",
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-media-stream", TRUE, nullptr);
    // App windows share one web process: a second window then starts without launching another.
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.at(order_.front())->view;
    // A related view brings its web context with it, so the context is named just for a first
    // window.
    auto* view = WEBKIT_WEB_VIEW(related != nullptr
                                     ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                    "user-content-manager", content, "settings", settings, nullptr)
                                     : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_,
                                                    "user-content-manager", content, "settings", settings, nullptr));
    // The view holds its own references to the settings and the content manager.
    g_object_unref(settings);
    g_object_unref(content);
    // GTK shrinks a window that cannot be resized to what its content asks for, ignoring the
    // default size, so the page has to ask for the wanted size.
    if (!o.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), o.width, o.height);
    auto videos = std::make_unique<VideoLayer>(view, [this](const std::string& trackId, auto onFrame) {
        // The engine is fetched when a video is first watched, so opening a window does not start
        // it.
        RtcEngine* engine = rtc();
        if (engine == nullptr) throw PlatformError("通话引擎不可用");
        return engine->watchVideo(trackId, std::move(onFrame));
    });
    gtk_container_add(GTK_CONTAINER(window), videos->widget());
    gtk_widget_show(GTK_WIDGET(view));

    // Built and stored before the signals are connected, since they take its address, and before
    // Created is raised, so the hook can already use the label.
    auto record = std::make_unique<Window>(Window{this, o.label, window, view, o.resizable});
    record->videos = std::move(videos);
    Window* w = record.get();
    windows_.emplace(o.label, std::move(record));
    order_.push_back(o.label);

    g_signal_connect(widget, "delete-event", G_CALLBACK(GtkSignals::onDelete), w);
    g_signal_connect(widget, "destroy", G_CALLBACK(GtkSignals::onDestroy), w);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(GtkSignals::onState), w);
    g_signal_connect(widget, "configure-event", G_CALLBACK(GtkSignals::onConfigure), w);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(GtkSignals::onFocusIn), w);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(GtkSignals::onFocusOut), w);
    g_signal_connect(widget, "map-event", G_CALLBACK(GtkSignals::onMap), w);
    g_signal_connect(widget, "hide", G_CALLBACK(GtkSignals::onHide), w);
    g_signal_connect(view, "button-press-event", G_CALLBACK(GtkSignals::onButtonPress), w);
    g_signal_connect(view, "button-release-event", G_CALLBACK(GtkSignals::onButtonRelease), w);
    g_signal_connect(view, "load-changed", G_CALLBACK(GtkSignals::onLoadChanged), w);
    g_signal_connect(view, "decide-policy", G_CALLBACK(GtkSignals::onDecidePolicy), w);
    g_signal_connect(view, "permission-request", G_CALLBACK(GtkSignals::onPermissionRequest), w);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const std::string detailed = std::string("script-message-with-reply-received::") + kMessageHandler;
    // Connected before the handler name is registered, so that no message can arrive with nobody
    // listening.
    g_signal_connect(manager, detailed.c_str(), G_CALLBACK(GtkSignals::onScriptMessage), w);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler, nullptr);

    if (o.maximized) gtk_window_maximize(window);
    // Loading starts even if the window stays hidden, so its page can be ready by the time it is
    // shown.
    webkit_web_view_load_uri(view, o.url.c_str());
    emit({WindowEventKind::Created, o.label});
    if (o.visible) gtk_widget_show(widget);
}

// The reference ends when the window is destroyed, so do not keep it across a call that may close
// the window.
GtkPlatform::Window& GtkPlatform::require(const std::string& label) const {
    auto it = windows_.find(label);
    if (it == windows_.end()) throw PlatformError("窗口不存在：" + label);
    return *it->second;
}

void GtkPlatform::forget(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    Window* w = it->second.get();
    // The view and its content manager may outlive this record by a moment.
    g_signal_handlers_disconnect_by_data(w->window, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
    // Frees the record. The label is used again on the next line, so callers must not pass the
    // record's own string; onDestroy passes a copy.
    windows_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
}

void GtkPlatform::emit(const WindowEvent& event) {
    if (hooks_.onWindowEvent) hooks_.onWindowEvent(event);
}

std::vector<WindowState> GtkPlatform::windows() const {
    std::vector<WindowState> out;
    for (const auto& label : order_) {
        const Window& w = *windows_.at(label);
        // A minimised window still counts as visible, because the GTK flag changes on show and
        // hide alone.
        out.push_back({label, gtk_widget_get_visible(GTK_WIDGET(w.window)) != FALSE, w.minimized, w.maximized,
                       w.resizable, w.focused || gtk_window_is_active(w.window)});
    }
    return out;
}

void GtkPlatform::show(const std::string& label) { gtk_widget_show(GTK_WIDGET(require(label).window)); }

void GtkPlatform::hide(const std::string& label) { gtk_widget_hide(GTK_WIDGET(require(label).window)); }

// This and the three calls below are requests to the window manager; the recorded flags change
// when onState hears back.
void GtkPlatform::minimize(const std::string& label) { gtk_window_iconify(require(label).window); }

void GtkPlatform::unminimize(const std::string& label) { gtk_window_deiconify(require(label).window); }

void GtkPlatform::maximize(const std::string& label) { gtk_window_maximize(require(label).window); }

void GtkPlatform::unmaximize(const std::string& label) { gtk_window_unmaximize(require(label).window); }

void GtkPlatform::focus(const std::string& label) {
    Window& w = require(label);
    gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
    // Gives keyboard input to the page as well as raising the window.
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

void GtkPlatform::center(const std::string& label) {
    Window& w = require(label);
    const auto monitor = currentMonitor(label);
    if (!monitor) return;
    int width = 0;
    int height = 0;
    gtk_window_get_size(w.window, &width, &height);
    // Monitor values are in device pixels but GTK places windows in logical ones, hence the
    // divisions below. A 3840 x 2160 monitor at 0,0 with scale 2 counts as 1920 x 1080, so an 800
    // x 600 window goes to 560,240. The lower bound of 1 rules out a division by zero.
    const int scale = std::max(1, static_cast<int>(std::lround(monitor->scaleFactor)));
    gtk_window_move(w.window, monitor->x / scale + (monitor->width / scale - width) / 2,
                    monitor->y / scale + (monitor->height / scale - height) / 2);
}

void GtkPlatform::setAlwaysOnTop(const std::string& label, bool onTop) {
    gtk_window_set_keep_above(require(label).window, onTop);
}

bool GtkPlatform::startDrag(const std::string& label) {
    Window& w = require(label);
    if (!w.press.held) return false;
    // The page asks a moment after the press; the button may have come up since.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w.window)));
    GdkModifierType mask{};
    if (surface != nullptr && seat != nullptr) {
        // Reads which buttons are down right now. Without a realised window the mask stays 0 and
        // the drag is refused below.
        gdk_window_get_device_position(surface, gdk_seat_get_pointer(seat), nullptr, nullptr, &mask);
    }
    // GDK has masks for buttons 1 to 5, each one bit above the last: button 3 shifts the first
    // mask by 2. The range is checked first to keep the shift valid.
    if (w.press.button < 1 || w.press.button > 5 || (mask & (GDK_BUTTON1_MASK << (w.press.button - 1))) == 0) {
        w.press.held = false;
        return false;
    }
    // Cleared here because the window manager takes over the pointer, and the page may not see the
    // release.
    w.press.held = false;
    gtk_window_begin_move_drag(w.window, static_cast<gint>(w.press.button), static_cast<gint>(w.press.xRoot),
                               static_cast<gint>(w.press.yRoot), w.press.time);
    return true;
}

void GtkPlatform::requestClose(const std::string& label) {
    // An unknown label throws at once, although the closing itself happens later.
    require(label);
    // Like a close button, but also for windows never shown (GTK ignores gtk_window_close on those).
    post([this, label] {
        // The window may have gone before the task runs, so it is looked up again rather than
        // captured.
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        Window* w = it->second.get();
        if (!GtkSignals::onDelete(GTK_WIDGET(w->window), nullptr, w)) gtk_widget_destroy(GTK_WIDGET(w->window));
    });
}

std::optional<Monitor> GtkPlatform::currentMonitor(const std::string& label) const {
    const Window& w = require(label);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
    // A window that was not yet realised has no surface. The primary monitor is used then, and the
    // first one where the display names no primary.
    GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK gives logical pixels, so each value is multiplied: 1920 x 1080 at scale 2 is returned as
    // 3840 x 2160. center divides by the same factor.
    return Monitor{area.x * scale, area.y * scale, area.width * scale, area.height * scale, static_cast<double>(scale)};
}

std::vector<ChildView> GtkPlatform::childViews() const {
    std::vector<ChildView> out;
    for (const auto& [label, child] : children_) out.push_back({label, child->parentLabel});
    return out;
}

void GtkPlatform::closeChildView(const std::string& label) {
    auto it = children_.find(label);
    if (it == children_.end()) return;
    // The record holds the pointer to the widget, so the widget is destroyed before the entry is
    // erased.
    gtk_widget_destroy(it->second->view);
    children_.erase(it);
}

std::string GtkPlatform::pageTransport() const {
    return std::string("{ send: (text) => window.webkit.messageHandlers.") + kMessageHandler + ".postMessage(text) }";
}

void GtkPlatform::postToPage(const std::string& label, const std::string& json) {
    auto it = windows_.find(label);
    // Silently dropped, as a window may close before an answer or event for it is ready.
    if (it == windows_.end()) return;
    WebKitWebView* view = it->second->view;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !isAppUrl(uri)) return;
    // The text is pasted in as JavaScript source, so it must be valid JSON: {"a":1} becomes the
    // argument of __receive. The leading test makes the call do nothing on a page where that
    // object does not exist yet.
    const std::string script = "window.__LUMO_INTERNALS__ && window.__LUMO_INTERNALS__.__receive(" + json + ");";
    // The -1 means the script ends at its null byte. With no callback given, errors in the page
    // are not reported back.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkPlatform::openExternal(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) fail("cannot open " + url, error);
}

// Tray

void GtkPlatform::createTray(const TrayDefinition& definition, TrayHooks hooks) {
    // One tray per platform, so a second is refused even under another id.
    if (tray_) throw PlatformError("托盘已存在：" + definition.id);
    tray_ = std::make_unique<GtkTray>(definition, std::move(hooks));
}

bool GtkPlatform::hasTray(const std::string& id) const { return tray_ && tray_->id() == id; }

void GtkPlatform::setTrayImage(const std::string& id, TrayImage image) {
    if (!hasTray(id)) throw PlatformError("托盘不存在：" + id);
    tray_->setImage(image);
}

void GtkPlatform::setTrayItemChecked(const std::string& itemId, bool checked) {
    if (tray_) tray_->setItemChecked(itemId, checked);
}

// A rising count asks for attention on main windows the user is not looking at; the window
// manager drops the hint, and we clear it, once such a window has the focus.
void GtkPlatform::setBadgeCount(int count) {
    // Compared before the new count is stored. From 2 to 3 the hint is set on main windows without
    // focus, from 3 to 1 nothing changes, and 0 clears it.
    const bool rising = count > badgeCount_;
    badgeCount_ = count;
    if (tray_) tray_->setUnread(count);
    for (const auto& [label, w] : windows_) {
        // Matches "main" anywhere in the label, so "main_login" counts as a main window.
        if (label.find("main") == std::string::npos) continue;
        if (count == 0) {
            gtk_window_set_urgency_hint(w->window, FALSE);
        } else if (rising && !(w->focused || gtk_window_is_active(w->window))) {
            gtk_window_set_urgency_hint(w->window, TRUE);
        }
    }
}

bool GtkPlatform::trayAvailable() const { return tray_ && tray_->hosted(); }

// Icon

void GtkPlatform::setAppIcon(const std::string& name, const std::string& fallbackPng) {
    // Both are read as windows are realised: WM_CLASS on X11 (the menu entry's StartupWMClass), app id on Wayland.
    g_set_prgname(name.c_str());
    gdk_set_program_class(name.c_str());
    // An icon from the user's theme wins; the embedded PNG is decoded just when the theme has none
    // by that name.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
        gtk_window_set_default_icon_name(name.c_str());
        return;
    }
    // By type: sniffing it would need the MIME database, which a bare system may lack.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return;
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(fallbackPng.data()),
                                                 fallbackPng.size(), nullptr) != FALSE;
    // The loader must be closed before it is released even if writing failed, so this result is
    // kept apart instead of being joined to the write with &&.
    const bool decoded = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
    // The pixbuf belongs to the loader, and GTK takes its own reference before the loader is
    // released.
    if (written && decoded) gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
}

// Files

std::string GtkPlatform::downloadDir() {
    // The desktop may have no download directory configured. The path then falls back to
    // "Downloads" in the home directory, which is not created here.
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir != nullptr && *dir != '\0') return dir;
    const char* home = g_get_home_dir();
    if (home == nullptr || *home == '\0') throw PlatformError("找不到下载目录：没有主目录");
    return std::string(home) + "/Downloads";
}

std::string GtkPlatform::appDataDir() { return std::string(g_get_user_data_dir()) + "/lumo-im"; }

void GtkPlatform::openPath(const std::string& path) {
    GError* error = nullptr;
    // Needs an absolute path; a relative one fails here. Special characters are escaped, so a
    // space becomes %20.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) fail("无法打开 " + path, error);
    const bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error) != FALSE;
    // Freed before the result is tested, because fail throws and would leak it.
    g_free(uri);
    if (!opened) fail("无法打开 " + path, error);
}

// Sound
std::unique_ptr<SoundPlayback> GtkPlatform::playSound(const std::string& filePath, bool loop) {
    // Created at the first sound and kept, so its start-up state is reused by later ones.
    if (!sound_) sound_ = std::make_unique<GstSound>();
    return sound_->play(filePath, loop);
}

std::string GtkPlatform::privateCacheDir() { return privateUserDir(); }

// Calls
RtcEngine* GtkPlatform::rtc() {
    if (!rtcTried_) {
        // Set before the attempt, so a failed start is not repeated and later calls return null
        // straight away.
        rtcTried_ = true;
        try {
            rtc_ = std::make_unique<rtc::GstRtcEngine>(rtc::engineOptionsFromEnvironment());
        } catch (const PlatformError&) {
            // Calls then fall back to the page's own engine, if it has one.
        }
    }
    // Still owned by the platform; callers must handle null.
    return rtc_.get();
}

void GtkPlatform::placeVideoView(const std::string& viewId, const VideoPlacement& placement) {
    // An unknown window throws before anything changes, so the view then stays where it was.
    Window& target = require(placement.windowLabel);
    target.videos->place(viewId, placement);
    // An id is one view: placed in another window, it leaves the one it was in.
    for (const auto& [label, w] : windows_) {
        if (w.get() != &target) w->videos->remove(viewId);
    }
}

void GtkPlatform::removeVideoView(const std::string& viewId) {
    // There is no index from view to window, so each layer is asked in turn and has to accept ids
    // it does not hold.
    for (const auto& [label, w] : windows_) w->videos->remove(viewId);
}

}  // namespace lumo::platform
