#pragma once
// The desktop's side of the notification area on the session bus: a StatusNotifierWatcher that
// programs register their icons with, and that clicks an icon as a panel does.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace traypanel {

class TrayWatcher {
public:
    TrayWatcher();    // serves the bus on a thread of its own
    ~TrayWatcher();
    TrayWatcher(const TrayWatcher&) = delete;
    TrayWatcher& operator=(const TrayWatcher&) = delete;

    // The watcher's name is ours on the session bus.
    bool running() const { return running_; }

    // The bus name of the first icon registered, waiting up to `timeout`.
    std::optional<std::string> waitForItem(std::chrono::milliseconds timeout);
    // True once nobody owns `item`'s bus name any more: its icon has left the area.
    bool waitUntilGone(const std::string& item, std::chrono::milliseconds timeout);

    // What a panel sends for a left click and for a right click at screen point (x, y).
    bool activate(const std::string& item, int x, int y);
    bool contextMenu(const std::string& item, int x, int y);

private:
    struct Bus;
    void serve();
    bool call(const std::string& item, const char* method, int x, int y);

    std::unique_ptr<Bus> bus_;
    std::thread thread_;
    bool running_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    std::vector<std::string> items_;
};

} // namespace traypanel
