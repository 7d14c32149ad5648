/*
 * Stands in for a desktop by keeping windows, child views, the tray and sounds as records that a
 * test can read back. Calls change those records and, for window operations, append a line to log.
 * Window events reach the installed hook synchronously, inside the call that caused them, except
 * PageLoaded, which is posted as a task. Tasks may be queued from other threads under mutex_ and
 * run on the thread that pumps run or runUntil. windows_ holds the records by label and order_
 * their creation order, so both must change together.
 */
#include "platform/fake/fake_platform.hpp"

#include <algorithm>

namespace lumo::platform {

FakePlatform::FakePlatform() : windowThread_(std::this_thread::get_id()) {}

// The task is queued under the lock and the waiter woken after it is released, so the woken thread
// does not block on the mutex at once.
void FakePlatform::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

bool FakePlatform::runOne(std::chrono::steady_clock::time_point until) {
    std::function<void()> task;
    {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting, so a queued task is taken even when `until` has
        // already passed. False means the time ran out with an empty queue.
        if (!posted_.wait_until(lock, until, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // Runs with the lock released: a task may itself call post or downloadDir, which would
    // deadlock on this non-recursive mutex otherwise.
    task();
    return true;
}

// Looks at exitCode between tasks and at least every 20 ms while idle. Tasks queued behind the one
// that called quit stay unrun.
int FakePlatform::run() {
    while (!exitCode) runOne(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    return *exitCode;
}

void FakePlatform::quit(int code) {
    log.push_back("quit " + std::to_string(code));
    exitCode = code;
}

// The condition is tested before the clock, so a zero timeout still returns true when it already
// holds.
bool FakePlatform::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        // Waiting in slices of 20 ms notices a condition that another thread changed without
        // posting. With a timeout of 50 ms and no tasks the waits end at about 20, 40 and 50 ms.
        runOne(std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
    return true;
}

// The reference stays valid until requestClose erases that window, since map nodes do not move.
FakePlatform::Window& FakePlatform::require(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) throw PlatformError("窗口不存在：" + label);
    return it->second;
}

// An unknown label throws std::out_of_range here, not PlatformError.
const WindowOptions& FakePlatform::options(const std::string& label) const { return windows_.at(label).options; }

void FakePlatform::createWindow(const WindowOptions& options) {
    if (windows_.contains(options.label)) throw PlatformError("窗口已存在：" + options.label);
    Window w{options, {options.label, options.visible, false, options.maximized, options.resizable, false}};
    // Both containers are filled before the first event, so a hook handling Created already finds
    // the window.
    windows_.emplace(options.label, w);
    order_.push_back(options.label);
    log.push_back("create " + options.label);
    emit({WindowEventKind::Created, options.label});
    if (options.visible) emit({WindowEventKind::Shown, options.label});
    // Its page loads when the loop runs next.
    post([this, label = options.label] {
        // The window may have been closed before the loop got here, so it is looked up again by
        // label.
        if (windows_.contains(label)) emit({WindowEventKind::PageLoaded, label});
    });
}

std::vector<WindowState> FakePlatform::windows() const {
    // Walks order_ rather than the map, which would give the windows sorted by label.
    std::vector<WindowState> out;
    for (const auto& label : order_) out.push_back(windows_.at(label).state);
    return out;
}

// Like a window being mapped: Shown only when it was hidden.
void FakePlatform::show(const std::string& label) {
    auto& state = require(label).state;
    const bool wasHidden = !state.visible;
    state.visible = true;
    log.push_back("show " + label);
    // State and log are updated first, so a hook that calls windows() sees this one as visible.
    if (wasHidden) emit({WindowEventKind::Shown, label});
}

void FakePlatform::hide(const std::string& label) {
    // Changes the record without raising Hidden; emit can supply that event.
    require(label).state.visible = false;
    log.push_back("hide " + label);
}

void FakePlatform::minimize(const std::string& label) {
    require(label).state.minimized = true;
    log.push_back("minimize " + label);
}

void FakePlatform::unminimize(const std::string& label) {
    require(label).state.minimized = false;
    log.push_back("unminimize " + label);
}

void FakePlatform::maximize(const std::string& label) {
    require(label).state.maximized = true;
    log.push_back("maximize " + label);
}

void FakePlatform::unmaximize(const std::string& label) {
    require(label).state.maximized = false;
    log.push_back("unmaximize " + label);
}

void FakePlatform::focus(const std::string& label) {
    require(label);
    // Clears the flag on every other window, so at most one is focused. No focus event is raised.
    for (auto& [other, w] : windows_) w.state.focused = other == label;
    log.push_back("focus " + label);
}

void FakePlatform::center(const std::string& label) {
    require(label);
    log.push_back("center " + label);
}

void FakePlatform::setAlwaysOnTop(const std::string& label, bool onTop) {
    require(label).options.alwaysOnTop = onTop;
    log.push_back(std::string(onTop ? "on-top " : "not-on-top ") + label);
}

bool FakePlatform::startDrag(const std::string& label) {
    // The flag is not used up by a drag: further calls succeed until setButtonHeld clears it.
    if (!require(label).buttonHeld) return false;
    log.push_back("drag " + label);
    return true;
}

void FakePlatform::setButtonHeld(const std::string& label, bool held) { require(label).buttonHeld = held; }

void FakePlatform::requestClose(const std::string& label) {
    require(label);
    log.push_back("close-request " + label);
    // The hook decides before anything is removed; with no hook installed the window closes.
    if (hooks_.onWindowEvent && hooks_.onWindowEvent({WindowEventKind::CloseRequested, label}) == CloseAction::Cancel) {
        return;
    }
    windows_.erase(label);
    order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
    log.push_back("destroy " + label);
    // Raised after the record has gone, so a hook that counts windows() sees just the remaining
    // ones.
    emit({WindowEventKind::Destroyed, label});
}

std::optional<Monitor> FakePlatform::currentMonitor(const std::string& label) const {
    if (!windows_.contains(label)) return std::nullopt;
    return Monitor{0, 0, 1920, 1080, 1.0};
}

void FakePlatform::closeChildView(const std::string& label) {
    children_.erase(
        std::remove_if(children_.begin(), children_.end(), [&](const ChildView& v) { return v.label == label; }),
        children_.end());
    // Recorded even when no view had the label.
    closedChildViews.push_back(label);
}

void FakePlatform::postToPage(const std::string& label, const std::string& json) {
    deliveries.push_back({label, json, std::this_thread::get_id()});
}

void FakePlatform::notify(const std::string& title, const std::string& body) {
    if (!notificationsOn) throw PlatformError("通知服务不可用");
    notifications.emplace_back(title, body);
}

void FakePlatform::openExternal(const std::string& url) { opened.push_back(url); }

void FakePlatform::sendFromPage(const std::string& label, const std::string& body,
                                std::function<void(std::string)> onReply) {
    // Needs onPageMessage to be installed beforehand: unlike emit, this call does not test the
    // hook.
    hooks_.onPageMessage(PageMessage{label, body, std::move(onReply)});
}

void FakePlatform::emit(const WindowEvent& event) {
    if (hooks_.onWindowEvent) hooks_.onWindowEvent(event);
}

// Tray

void FakePlatform::createTray(const TrayDefinition& definition, TrayHooks hooks) {
    // There is one tray slot, so a second tray is refused even under another id.
    if (tray) throw PlatformError("托盘已存在：" + definition.id);
    tray = definition;
    trayHooks = std::move(hooks);
    log.push_back("tray " + definition.id);
}

void FakePlatform::setTrayImage(const std::string& id, TrayImage image) {
    if (!hasTray(id)) throw PlatformError("托盘不存在：" + id);
    trayFrames.push_back(image);
}

void FakePlatform::setTrayItemChecked(const std::string& itemId, bool checked) {
    // Needs a tray to exist. An unknown item id changes nothing, whereas trayItemChecked throws
    // for it.
    for (auto& item : tray->menu) {
        if (item.id == itemId) item.checked = checked;
    }
}

bool FakePlatform::trayItemChecked(const std::string& id) const {
    for (const auto& item : tray->menu) {
        if (item.id == id) return item.checked;
    }
    throw PlatformError("菜单项不存在：" + id);
}

// Icon

void FakePlatform::setAppIcon(const std::string& name, const std::string& fallbackPng) {
    log.push_back("app-icon " + name);
    appIconFallback = fallbackPng;
}

// Files

std::string FakePlatform::downloadDir() {
    // Waits for a post or a dequeue in progress, but not for a running task, which does not hold
    // this mutex.
    std::lock_guard lock(mutex_);
    if (downloads.empty()) throw PlatformError("找不到下载目录");
    return downloads;
}

std::string FakePlatform::appDataDir() {
    std::lock_guard lock(mutex_);
    if (dataDir.empty()) throw PlatformError("没有数据目录");
    return dataDir;
}

void FakePlatform::openPath(const std::string& path) {
    // Recorded before the failure below, so refused attempts are listed as well.
    openedPaths.push_back(path);
    if (!openPathError.empty()) throw PlatformError(openPathError);
}

// Sound

namespace {

// Its lifetime is the playback: destroying it clears the flag shared with the entry in `sounds`,
// which stays readable afterwards.
class FakeSoundPlayback : public SoundPlayback {
public:
    explicit FakeSoundPlayback(std::shared_ptr<bool> playing) : playing_(std::move(playing)) {}
    ~FakeSoundPlayback() override { *playing_ = false; }

private:
    std::shared_ptr<bool> playing_;
};

}  // namespace

std::unique_ptr<SoundPlayback> FakePlatform::playSound(const std::string& filePath, bool loop) {
    if (!soundOn) throw PlatformError("没有声音服务");
    auto playing = std::make_shared<bool>(true);
    sounds.push_back({filePath, loop, playing});
    return std::make_unique<FakeSoundPlayback>(playing);
}

std::string FakePlatform::privateCacheDir() {
    if (cacheDir.empty()) throw PlatformError("没有可用的缓存目录");
    return cacheDir;
}

void FakePlatform::notifyWithImage(const std::string& title, const std::string& body, const std::string& imageBytes) {
    if (!notificationsOn) throw PlatformError("通知服务不可用");
    imageNotifications.push_back({title, body, imageBytes});
}

RtcEngine* FakePlatform::rtc() { return rtcEngine; }

void FakePlatform::placeVideoView(const std::string& viewId, const VideoPlacement& placement) {
    if (!windows_.contains(placement.windowLabel)) throw PlatformError("找不到窗口：" + placement.windowLabel);
    // Assigning by id keeps one placement per view, so placing it in another window replaces the
    // earlier entry. Closing a window leaves its entries here.
    videoViews[viewId] = placement;
}

void FakePlatform::removeVideoView(const std::string& viewId) { videoViews.erase(viewId); }

}  // namespace lumo::platform
