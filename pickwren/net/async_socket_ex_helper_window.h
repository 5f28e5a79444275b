#pragma once
// The hidden window through which the sockets of one thread hear of their events: a table of the
// thread's sockets, each entry with a message of its own (WM_USER+2+index), and the message of
// finished host-name lookups (WM_USER+1). It turns each message into a call of the socket's
// notification.
//
// Threads: the thread that made it, only.

#include "platform/window.h"

#include <vector>

namespace pickwren {

class CAsyncSocketEx;

class CAsyncSocketExHelperWindow : public platform::Window {
public:
    static constexpr const char* kClassName = "CAsyncSocketEx Helper Window";
    static constexpr int kCapacityStep = 512;
    // The message of the last entry, WM_USER+2+48,125, is 0xBFFF: the numbers above belong to
    // messages registered by name.
    static constexpr int kMaxCapacity = 48126;

    CAsyncSocketExHelperWindow();
    ~CAsyncSocketExHelperWindow() override;

    // Gives the socket a free entry, searching on from after the last one given; true when it has
    // one (also when it had one). The table grows as it nears full, up to kMaxCapacity entries.
    bool AddSocket(CAsyncSocketEx* socket);
    // Frees the socket's entry.
    void RemoveSocket(CAsyncSocketEx* socket);

    int Capacity() const { return static_cast<int>(table_.size()); }
    int UsedCount() const { return used_; }

    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

private:
    void OnLookupDone(platform::WParam lookup, platform::LParam lParam);
    void OnSocketEvent(int index, platform::WParam socket, platform::LParam lParam);

    std::vector<CAsyncSocketEx*> table_;   // a null entry is free
    int next_ = 0;                         // where the next search for a free entry starts
    int used_ = 0;
};

} // namespace pickwren
