#pragma once
// The Tacklet push connection's transport: a blocking TCP socket that the GUI thread opens and
// sends on, a socket event thread per connection that moves received bytes into the receive
// queue, and the connected flag both threads write. The main frame owns one and drives it from
// its timers; what is sent (login, keep-alive) and when is the frame's business.
//
// Shared between the GUI thread and the event thread, and how:
// - the receive queue locks itself;
// - the connected flag and the flag of a WM_SOCKET_RECEIVED note waiting are atomic;
// - the socket is only read by the event thread, and the GUI thread closes or replaces it only
//   after that thread has ended (Close joins it), so no descriptor is closed or reused under a
//   waiting thread;
// - the record pointer is guarded by the record lock: the thread clears it under the lock before
//   it frees its record, so the GUI thread never signals a record that is gone;
// - the receive area is the event thread's alone, and one event thread runs at a time.
// The event thread never touches timers or windows: it posts WM_SOCKET_RECEIVED when it has
// queued bytes, and when its peer ends the connection it clears the connected flag and posts
// WM_SOCKET_CLOSED; the GUI thread does the rest. While the receive queue is full of packets not
// yet dispatched, the event thread reads nothing until the GUI thread has popped one.

#include "common/my_queue.h"
#include "common/packet.h"
#include "platform/post_target.h"
#include "platform/socket.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace tacklet {

class CPushConnection {
public:
    CPushConnection();
    CPushConnection(const CPushConnection&) = delete;
    CPushConnection& operator=(const CPushConnection&) = delete;
    // GUI thread. Ends the event thread before anything it uses goes.
    ~CPushConnection();

    // GUI thread. Closes whatever an earlier attempt left behind, then connects a new socket to
    // `host` (a dotted address, or a name resolved to its first IPv4 address) and `port`, blocking
    // while the name is looked up and while connecting. On success the connection is marked
    // connected and gets a new serial number; on failure nothing stays open and the platform's
    // last error says why (WSAEINVAL for a name that does not resolve or a port out of range).
    bool Open(const std::string& host, int port);

    // GUI thread, once per successful Open. Starts the event thread, which reads into the receive
    // queue and posts WM_SOCKET_RECEIVED to `window` when bytes have arrived (one note until the
    // GUI thread calls ReceivedNoteHandled) and, when the peer ends the connection, clears
    // connected and posts WM_SOCKET_CLOSED; both with Serial(). False when the thread or its
    // event object cannot be made.
    bool StartEventThread(platform::Handle window);

    // GUI thread, on WM_SOCKET_RECEIVED and before it pops: bytes queued from now on post a new
    // note.
    void ReceivedNoteHandled() { m_bReceivedNotePending.store(false); }

    // GUI thread. Sends `packet` as one frame: the bytes sent, or -1 when not connected or the
    // send failed (which clears connected).
    long Send(const Packet& packet);

    // GUI thread. Clears connected, ends the event thread, closes the socket and drops the
    // unfinished packet from the queue; complete packets stay to be dispatched.
    void Close();

    // GUI thread: whether a socket is open (it may be one the peer has ended already).
    bool IsOpen() const { return m_socket.isOpen(); }
    // Any thread.
    bool IsConnected() const { return m_nConnected.load() != 0; }
    // GUI thread: the number of the connection Open made last.
    unsigned Serial() const { return m_nSerial; }

    // Any thread: the queue locks itself. Received bytes not dispatched yet.
    CMyQueue& ReceiveQueue() { return *m_pQueue; }

private:
    // What a socket event thread works with. Created by StartEventThread, freed by the thread
    // itself when it ends.
    struct EventThreadRecord {
        CPushConnection* connection = nullptr;
        platform::PostTarget window;        // where the thread posts its notes
        unsigned serial = 0;                // the connection it serves
        std::atomic<int> running{1};
        std::stop_source stop;              // ends a wait for room in the queue
        platform::SocketEvent event;
    };

    // Wakes the event thread, if one runs, and waits until it has ended.
    void StopEventThread();
    static void EventThreadMain(std::unique_ptr<EventThreadRecord> record);
    // Event thread: appends `count` bytes of the receive area to the queue, waiting for room while
    // it is full of packets not dispatched yet. False when told to stop meanwhile.
    bool QueueReceived(const EventThreadRecord& record, std::size_t count);
    // Event thread: the one way it tells the GUI thread something, WM_SOCKET_RECEIVED or
    // WM_SOCKET_CLOSED.
    static void Post(const EventThreadRecord& record, std::uint32_t message);

    platform::TcpSocket m_socket;
    std::mutex m_recordLock;                        // guards m_pThreadRecord
    EventThreadRecord* m_pThreadRecord = nullptr;   // owned by the running thread
    std::atomic<int> m_nConnected{0};
    // Set by the event thread when it posts WM_SOCKET_RECEIVED, cleared by the GUI thread when it
    // handles it: a burst of reads posts one note, not one per read.
    std::atomic<bool> m_bReceivedNotePending{false};
    std::thread m_eventThread;
    unsigned m_nSerial = 0;
    const std::unique_ptr<CMyQueue> m_pQueue;
    // Where each read lands before it is appended; only the event thread touches it.
    std::array<char, 1024> m_receiveArea{};
};

} // namespace tacklet
