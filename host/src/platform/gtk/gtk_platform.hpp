#pragma once
// GTK 3 + WebKitGTK 4.1 backend. The window thread is the thread that constructs it.

#include <map>
#include <memory>
#include <thread>

#include "platform/platform.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace lumo::platform {

class GtkTray;

class GtkPlatform : public Platform {
public:
    // Throws PlatformError when GTK cannot start (no display).
    GtkPlatform(int& argc, char**& argv);
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    void install(Hooks hooks) override;
    void post(std::function<void()> task) override;
    bool isWindowThread() const override { return std::this_thread::get_id() == windowThread_; }
    int run() override;
    void quit(int exitCode) override;
    void relaunch() override;

    void createWindow(const WindowOptions& options) override;
    std::vector<WindowState> windows() const override;
    void show(const std::string& label) override;
    void hide(const std::string& label) override;
    void minimize(const std::string& label) override;
    void unminimize(const std::string& label) override;
    void maximize(const std::string& label) override;
    void unmaximize(const std::string& label) override;
    void focus(const std::string& label) override;
    void center(const std::string& label) override;
    void setAlwaysOnTop(const std::string& label, bool onTop) override;
    bool startDrag(const std::string& label) override;
    void requestClose(const std::string& label) override;
    std::optional<Monitor> currentMonitor(const std::string& label) const override;

    std::vector<ChildView> childViews() const override;
    void closeChildView(const std::string& label) override;

    std::string pageTransport() const override;
    void postToPage(const std::string& label, const std::string& json) override;

    bool notificationsAvailable() override;
    void notify(const std::string& title, const std::string& body) override;
    void openExternal(const std::string& url) override;

    struct Window;
    struct Child;

private:
    friend struct GtkSignals;
    Window& require(const std::string& label) const;
    void forget(const std::string& label);
    void emit(const WindowEvent& event);

    Hooks hooks_;
    std::thread::id windowThread_;
    std::vector<std::string> argv_;
    WebKitWebContext* webContext_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>> windows_;
    std::vector<std::string> order_;
    std::map<std::string, std::unique_ptr<Child>> children_;
    int exitCode_ = 0;
    bool notifyReady_ = false;

    // Tray
public:
    void createTray(const TrayDefinition& definition, TrayHooks hooks) override;
    bool hasTray(const std::string& id) const override;
    void setTrayImage(const std::string& id, TrayImage image) override;
    void setTrayItemChecked(const std::string& itemId, bool checked) override;
    void setBadgeCount(int count) override;
    bool trayAvailable() const override;

private:
    std::unique_ptr<GtkTray> tray_;
    int badgeCount_ = 0;

    // Icon
public:
    void setAppIcon(const std::string& name, const std::string& fallbackPng) override;

    // Files
    std::string downloadDir() override;
    void openPath(const std::string& path) override;
    std::string appDataDir() override;

    // Sound
public:
    std::unique_ptr<SoundPlayback> playSound(const std::string& filePath, bool loop) override;
    std::string privateCacheDir() override;
    void notifyWithImage(const std::string& title, const std::string& body, const std::string& imageBytes) override;
    RtcEngine* rtc() override;
    void placeVideoView(const std::string& viewId, const VideoPlacement& placement) override;
    void removeVideoView(const std::string& viewId) override;

private:
    std::unique_ptr<class GstSound> sound_;
    // Made at the first call; nothing when GStreamer has no webrtcbin here.
    std::unique_ptr<RtcEngine> rtc_;
    bool rtcTried_ = false;
};

}  // namespace lumo::platform
