#pragma once
// The tray icon's behaviour: what a click and each menu item do, bringing the main window back
// (re-creating it when none is left), and the flash thread.

#include <atomic>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace lumo {

class App;

class TrayController {
public:
    // `err` receives the one diagnostic line of a failed main-window re-creation.
    TrayController(App& app, std::ostream& err);
    // Stops the flash thread and waits for every re-creation thread.
    ~TrayController();
    TrayController(const TrayController&) = delete;
    TrayController& operator=(const TrayController&) = delete;

    // Set-up step (window thread): builds the tray and starts the flash thread.
    void start();

    // Window thread.
    void onActivate();
    void onMenuItem(const std::string& itemId);
    // Stops flashing and shows every main window; with none left, re-creates "main" on its own thread.
    void showMainWindows();

private:
    struct Reopen {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void startReopen();
    void toggleNotifications();

    App& app_;
    std::ostream& err_;
    std::list<Reopen> reopens_;  // window thread only
    std::jthread flash_;
};

}  // namespace lumo
