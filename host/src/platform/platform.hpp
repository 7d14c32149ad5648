#pragma once
// The one seam between the host core and the operating system's window shell.
// Every member runs on the window thread unless it says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtc.hpp"
#include "platform/tray.hpp"

namespace lumo::platform {

// UI files are served on this scheme; app pages live at kAppOrigin + "/<path>".
inline constexpr std::string_view kAppScheme = "lumo";
inline constexpr std::string_view kAppOrigin = "lumo://app";

inline bool isAppUrl(std::string_view url) {
    return url == kAppOrigin ||
           (url.starts_with(kAppOrigin) && url.size() > kAppOrigin.size() && url[kAppOrigin.size()] == '/');
}

// Failure of a platform operation; the text names the cause and reaches the page as a rejection.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sound: a sound being played; destroying it stops the sound.
class SoundPlayback {
public:
    virtual ~SoundPlayback() = default;
};

struct WindowOptions {
    std::string label;
    std::string title;
    std::string url;  // absolute app-scheme URL by the time it reaches the platform
    int width = 900;
    int height = 640;
    std::optional<int> minWidth;
    std::optional<int> minHeight;
    std::optional<int> x;
    std::optional<int> y;
    bool center = true;
    bool resizable = true;
    bool maximized = false;
    bool decorations = false;
    bool alwaysOnTop = false;
    bool fileDropEnabled = false;
    bool visible = false;
    bool skipTaskbar = false;
};

struct WindowState {
    std::string label;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool resizable = true;
    bool focused = false;
};

struct Monitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scaleFactor = 1.0;
};

// A web view placed inside a top-level window (in-app browser views).
struct ChildView {
    std::string label;
    std::string parentLabel;
};

// PageCommitted / PageLoaded: the window's page started to arrive / finished loading (diagnostics).
enum class WindowEventKind {
    Created,
    Shown,
    Hidden,
    FocusGained,
    FocusLost,
    Resized,
    CloseRequested,
    Destroyed,
    PageCommitted,
    PageLoaded,
};

struct WindowEvent {
    WindowEventKind kind;
    std::string label;
    bool maximized = false;  // Resized
};

enum class CloseAction { Proceed, Cancel };

// One message posted by an app page. `reply` answers it once, on the window thread.
struct PageMessage {
    std::string windowLabel;
    std::string body;
    std::function<void(std::string json)> reply;
};

struct AppResource {
    std::string mimeType;
    std::string bytes;
};

struct Hooks {
    // Script run at document start in the top frame of app pages only.
    std::function<std::string(const std::string& windowLabel)> appPageScript;
    std::function<void(PageMessage)> onPageMessage;
    // The result matters for CloseRequested only.
    std::function<CloseAction(const WindowEvent&)> onWindowEvent;
    // Serves `lumo://app/<path>`; `path` has no leading slash and no query.
    std::function<AppResource(std::string_view path)> serveAppFile;
    // A remote URL an app page tried to open in a new window or by a link click.
    std::function<void(const std::string& url)> onExternalLink;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Called once before any window exists.
    virtual void install(Hooks hooks) = 0;

    // Dispatcher: runs `task` on the window thread. Safe from any thread.
    virtual void post(std::function<void()> task) = 0;
    virtual bool isWindowThread() const = 0;
    // Runs the event loop until quit(); returns the exit code given to quit().
    virtual int run() = 0;
    virtual void quit(int exitCode) = 0;
    // Starts a new instance of this executable (the caller then quits).
    virtual void relaunch() = 0;

    virtual void createWindow(const WindowOptions& options) = 0;
    virtual std::vector<WindowState> windows() const = 0;
    virtual void show(const std::string& label) = 0;
    virtual void hide(const std::string& label) = 0;
    virtual void minimize(const std::string& label) = 0;
    virtual void unminimize(const std::string& label) = 0;
    virtual void maximize(const std::string& label) = 0;
    virtual void unmaximize(const std::string& label) = 0;
    virtual void focus(const std::string& label) = 0;
    virtual void center(const std::string& label) = 0;
    virtual void setAlwaysOnTop(const std::string& label, bool onTop) = 0;
    // Hands the pointer to the window manager to move the window, continuing the press that is
    // still held on it (frameless windows are dragged by their page's title bar). Returns false
    // when no mouse button is held on that window any more.
    virtual bool startDrag(const std::string& label) = 0;
    // Asks the window to close; the close goes through onWindowEvent(CloseRequested).
    virtual void requestClose(const std::string& label) = 0;
    virtual std::optional<Monitor> currentMonitor(const std::string& label) const = 0;

    virtual std::vector<ChildView> childViews() const = 0;
    virtual void closeChildView(const std::string& label) = 0;

    // JavaScript expression for the page side of the message channel: an object whose
    // send(text) posts text to onPageMessage and resolves with the reply text. The page
    // receives host messages through window.__LUMO_INTERNALS__.__receive(message).
    virtual std::string pageTransport() const = 0;
    // Delivers one JSON message to the app page of a window (ignored when the page is not an app page).
    virtual void postToPage(const std::string& label, const std::string& json) = 0;

    virtual bool notificationsAvailable() = 0;
    virtual void notify(const std::string& title, const std::string& body) = 0;
    // Opens a URL with the system's default handler.
    virtual void openExternal(const std::string& url) = 0;

    // Tray
    // Builds the one tray icon; a PNG that fails to decode leaves the frames that would show it unchanged.
    virtual void createTray(const TrayDefinition& definition, TrayHooks hooks) = 0;
    virtual bool hasTray(const std::string& id) const = 0;
    virtual void setTrayImage(const std::string& id, TrayImage image) = 0;
    virtual void setTrayItemChecked(const std::string& itemId, bool checked) = 0;
    // Unread total shown by the desktop (tooltip, urgency hint, launcher count); 0 clears it.
    virtual void setBadgeCount(int count) = 0;
    // Whether a tray host shows the icon now: without one a hidden last window could not come back.
    virtual bool trayAvailable() const = 0;

    // Icon
    // Names the application on the desktop before its first window: window class and themed icon `name`,
    // as the installed menu entry names them. Without that icon in the theme (a build run from its tree)
    // windows show `fallbackPng`; bytes that do not decode leave them without an icon.
    virtual void setAppIcon(const std::string& name, const std::string& fallbackPng) = 0;

    // Files
    // The user's download folder (created by the caller when missing). Safe from any thread; throws PlatformError.
    virtual std::string downloadDir() = 0;
    // Opens a local file with the system's default handler for its type; throws PlatformError.
    virtual void openPath(const std::string& path) = 0;
    // The directory the app keeps its data in across runs (the web views' storage lives there too);
    // it may not exist yet. Safe from any thread; throws PlatformError.
    virtual std::string appDataDir() = 0;

    // Sound
    // Plays an audio file on the system's sound server, from the start again at its end when `loop`;
    // throws PlatformError when nothing can play it here.
    virtual std::unique_ptr<SoundPlayback> playSound(const std::string& filePath, bool loop) = 0;
    // A directory only this user can read and write, created on demand; throws PlatformError.
    virtual std::string privateCacheDir() = 0;
    // A desktop notification showing an encoded PNG or JPEG image; throws PlatformError.
    virtual void notifyWithImage(const std::string& title, const std::string& body, const std::string& imageBytes) = 0;

    // Calls
    // The WebRTC engine and capture devices; nullptr where this platform has none.
    virtual RtcEngine* rtc() = 0;
    // Shows the frames of a video track in a native view over a rectangle of an app window, above its
    // page; placing an existing view again moves it. Throws PlatformError (no such window or track).
    virtual void placeVideoView(const std::string& viewId, const VideoPlacement& placement) = 0;
    // Unknown ids are ignored. A window's views go with it and with its page (reload, navigation).
    virtual void removeVideoView(const std::string& viewId) = 0;
};

}  // namespace lumo::platform
