#pragma once
// In-memory platform for unit tests: windows are records, the window thread is the
// thread that constructed the fake, and posted tasks run when the test pumps the loop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.hpp"

namespace lumo::platform {

class FakePlatform : public Platform {
public:
    struct PageDelivery {
        std::string label;
        std::string json;
        std::thread::id thread;
    };

    FakePlatform();

    void install(Hooks hooks) override { hooks_ = std::move(hooks); }
    void post(std::function<void()> task) override;
    bool isWindowThread() const override { return std::this_thread::get_id() == windowThread_; }
    int run() override;
    void quit(int exitCode) override;
    void relaunch() override { ++relaunches; }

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

    std::vector<ChildView> childViews() const override { return children_; }
    void closeChildView(const std::string& label) override;

    std::string pageTransport() const override { return "window.__fakeTransport"; }
    void postToPage(const std::string& label, const std::string& json) override;

    bool notificationsAvailable() override { return notificationsOn; }
    void notify(const std::string& title, const std::string& body) override;
    void openExternal(const std::string& url) override;

    // Test controls (window thread).
    // Runs posted tasks until `done` holds or `timeout` passes; returns whether `done` holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // A message from the page of window `label`; returns the reply once it has been given (or nothing).
    void sendFromPage(const std::string& label, const std::string& body, std::function<void(std::string)> onReply);
    void addChildView(ChildView view) { children_.push_back(std::move(view)); }
    // The user presses (true) or releases (false) the primary button on a window's page.
    void setButtonHeld(const std::string& label, bool held);
    void emit(const WindowEvent& event);
    const Hooks& hooks() const { return hooks_; }
    const WindowOptions& options(const std::string& label) const;

    std::vector<std::string> log;  // operations in order, e.g. "show main_login"
    std::vector<PageDelivery> deliveries;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<std::string> closedChildViews;
    bool notificationsOn = true;
    int relaunches = 0;
    std::optional<int> exitCode;

    // Tray
    void createTray(const TrayDefinition& definition, TrayHooks hooks) override;
    bool hasTray(const std::string& id) const override { return tray && tray->id == id; }
    void setTrayImage(const std::string& id, TrayImage image) override;
    void setTrayItemChecked(const std::string& itemId, bool checked) override;
    void setBadgeCount(int count) override { badgeCounts.push_back(count); }
    bool trayAvailable() const override { return trayHostPresent; }
    // Test controls (window thread): the user clicks the icon / chooses a menu item.
    void clickTray() { trayHooks.onActivate(); }
    void chooseTrayItem(const std::string& id) { trayHooks.onMenuItem(id); }
    bool trayItemChecked(const std::string& id) const;

    std::optional<TrayDefinition> tray;
    TrayHooks trayHooks;
    std::vector<TrayImage> trayFrames;
    std::vector<int> badgeCounts;
    bool trayHostPresent = true;

private:
    struct Window {
        WindowOptions options;
        WindowState state;
        bool buttonHeld = false;
    };
    Window& require(const std::string& label);
    bool runOne(std::chrono::steady_clock::time_point until);

    Hooks hooks_;
    std::thread::id windowThread_;
    std::map<std::string, Window> windows_;
    std::vector<std::string> order_;
    std::vector<ChildView> children_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;

    // Icon
public:
    void setAppIcon(const std::string& name, const std::string& fallbackPng) override;
    std::string appIconFallback;

    // Files
    std::string downloadDir() override;
    void openPath(const std::string& path) override;
    std::string downloads;                 // downloadDir(); empty: it cannot be found
    std::vector<std::string> openedPaths;  // openPath() calls, in order
    std::string openPathError;             // non-empty: openPath() fails with this cause
    std::string appDataDir() override;
    std::string dataDir;  // appDataDir(); empty: there is none

    // Sound
public:
    struct PlayedSound {
        std::string path;
        bool loop = false;
        std::shared_ptr<bool> playing;  // false once the playback object is destroyed
    };
    std::unique_ptr<SoundPlayback> playSound(const std::string& filePath, bool loop) override;
    std::string privateCacheDir() override;
    void notifyWithImage(const std::string& title, const std::string& body, const std::string& imageBytes) override;
    RtcEngine* rtc() override;
    void placeVideoView(const std::string& viewId, const VideoPlacement& placement) override;
    void removeVideoView(const std::string& viewId) override;

    std::vector<PlayedSound> sounds;
    bool soundOn = true;
    std::string cacheDir;  // empty: privateCacheDir() fails
    struct ImageNotification {
        std::string title, body, image;
    };
    std::vector<ImageNotification> imageNotifications;

    // Calls
    RtcEngine* rtcEngine = nullptr;                    // what rtc() answers
    std::map<std::string, VideoPlacement> videoViews;  // by view id
};

}  // namespace lumo::platform
