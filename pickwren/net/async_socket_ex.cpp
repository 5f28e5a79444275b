#include "pickwren/net/async_socket_ex.h"

#include "pickwren/net/async_socket_ex_helper_window.h"
#include "platform/errors.h"
#include "platform/messages.h"

#include <forward_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace pickwren {

// The helper window of one thread and the sockets attached to it.
struct AsyncSocketExThreadRecord {
    std::unique_ptr<CAsyncSocketExHelperWindow> helperWindow;
    int referenceCount = 0;
    std::thread::id threadId;
};

namespace {

constexpr std::uint32_t kLookupMessage = platform::WM_USER + 1;
constexpr std::uint32_t kFirstSocketMessage = platform::WM_USER + 2;

// The records of every thread that uses sockets, newest first. Each thread finds its own record
// here; the lock is held only while the list is searched or changed.
struct ThreadRecords {
    std::mutex lock;
    std::forward_list<std::unique_ptr<AsyncSocketExThreadRecord>> list;
};

ThreadRecords& threadRecords()
{
    static ThreadRecords records;
    return records;
}

} // namespace

CAsyncSocketEx::~CAsyncSocketEx()
{
    Close();
    DetachFromThread();
}

void CAsyncSocketEx::AttachToThread()
{
    if (record_)
        return;
    ThreadRecords& records = threadRecords();
    std::lock_guard guard(records.lock);
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& record : records.list)
        if (record->threadId == self) {
            record_ = record.get();
            ++record_->referenceCount;
            return;
        }
    auto record = std::make_unique<AsyncSocketExThreadRecord>();
    record->helperWindow = std::make_unique<CAsyncSocketExHelperWindow>();
    record->referenceCount = 1;
    record->threadId = self;
    record_ = record.get();
    records.list.push_front(std::move(record));
}

void CAsyncSocketEx::DetachFromThread()
{
    if (!record_)
        return;
    ThreadRecords& records = threadRecords();
    std::lock_guard guard(records.lock);
    AsyncSocketExThreadRecord* const record = std::exchange(record_, nullptr);
    if (--record->referenceCount > 0)
        return;
    // The last socket of the thread: its helper window goes with the record.
    records.list.remove_if([&](const auto& r) { return r.get() == record; });
}

bool CAsyncSocketEx::Create()
{
    if (socket_ != platform::INVALID_SOCKET_HANDLE) {
        platform::setLastError(platform::WSAEALREADY);
        return false;
    }
    AttachToThread();
    socket_ = platform::openAsyncSocket();
    if (socket_ == platform::INVALID_SOCKET_HANDLE)
        return false;
    record_->helperWindow->AddSocket(this);
    if (!AsyncSelect(kAllEvents) || !Bind(0)) {
        const std::uint32_t error = platform::lastError();
        Close();
        platform::setLastError(error);
        return false;
    }
    return true;
}

bool CAsyncSocketEx::AsyncSelect(long events)
{
    events_ = events;
    // A socket without an entry (the thread's table is full) would have its events posted with a
    // message that is not its own: it gets none, and says so.
    if (index_ < 0 || !record_) {
        platform::setLastError(platform::WSAENOBUFS);
        return false;
    }
    return platform::selectSocketEvents(socket_, GetHelperWindowHandle(), kFirstSocketMessage + static_cast<std::uint32_t>(index_), events);
}

bool CAsyncSocketEx::Bind(unsigned port, const char* address)
{
    platform::Ipv4Address local = 0;
    if (address) {
        const std::optional<platform::Ipv4Address> parsed = platform::parseIpv4(address);
        if (!parsed) {
            platform::setLastError(platform::WSAEINVAL);
            return false;
        }
        local = *parsed;
    }
    return platform::bindSocket(socket_, {local, static_cast<std::uint16_t>(port)});
}

bool CAsyncSocketEx::Accept(CAsyncSocketEx& connectedSocket, platform::SocketAddress* address)
{
    const platform::SocketHandle accepted = platform::acceptSocket(socket_, address);
    if (accepted == platform::INVALID_SOCKET_HANDLE)
        return false;
    connectedSocket.AttachToThread();
    connectedSocket.socket_ = accepted;
    connectedSocket.record_->helperWindow->AddSocket(&connectedSocket);
    // The accepted socket hears of the events its listener selected, under its own entry.
    connectedSocket.AsyncSelect(events_);
    return true;
}

void CAsyncSocketEx::Close()
{
    if (socket_ != platform::INVALID_SOCKET_HANDLE) {
        platform::closeSocket(socket_);
        if (record_)
            record_->helperWindow->RemoveSocket(this);
        socket_ = platform::INVALID_SOCKET_HANDLE;
    }
    if (lookup_ != 0)
        platform::cancelHostLookup(lookup_);
    lookup_ = 0;
}

bool CAsyncSocketEx::Connect(const platform::SocketAddress& address) { return platform::connectSocket(socket_, address); }

bool CAsyncSocketEx::Connect(const std::string& host, unsigned port)
{
    if (const std::optional<platform::Ipv4Address> address = platform::parseIpv4(host))
        return Connect(platform::SocketAddress{*address, static_cast<std::uint16_t>(port)});
    const platform::Handle helper = GetHelperWindowHandle();
    const platform::LookupHandle lookup = helper ? platform::lookUpHost(helper, kLookupMessage, host) : 0;
    if (lookup == 0)
        return false;
    if (lookup_ != 0)
        platform::cancelHostLookup(lookup_);
    lookup_ = lookup;
    lookupPort_ = port;
    platform::setLastError(platform::WSAEWOULDBLOCK);
    return true;
}

void CAsyncSocketEx::OnLookupDone(std::uint32_t errorCode)
{
    if (errorCode != 0) {
        // The lookup stays until Close(), as a connect that failed does.
        OnConnect(static_cast<int>(errorCode));
        return;
    }
    const std::optional<platform::Ipv4Address> address = platform::hostLookupResult(lookup_);
    platform::cancelHostLookup(std::exchange(lookup_, 0));
    if (!address) {
        OnConnect(static_cast<int>(platform::WSAHOST_NOT_FOUND));
        return;
    }
    if (!Connect(platform::SocketAddress{*address, static_cast<std::uint16_t>(lookupPort_)}) &&
        platform::lastError() != platform::WSAEWOULDBLOCK)
        OnConnect(static_cast<int>(platform::lastError()));
}

int CAsyncSocketEx::Receive(void* buffer, int length)
{
    return static_cast<int>(platform::receiveSocket(socket_, buffer, static_cast<std::size_t>(length)));
}

int CAsyncSocketEx::Send(const void* buffer, int length)
{
    return static_cast<int>(platform::sendSocket(socket_, buffer, static_cast<std::size_t>(length)));
}

platform::Handle CAsyncSocketEx::GetHelperWindowHandle() const
{
    return record_ && record_->helperWindow ? record_->helperWindow->handle() : 0;
}

void CAsyncSocketEx::OnAccept(int) {}
void CAsyncSocketEx::OnClose(int) {}
void CAsyncSocketEx::OnConnect(int) {}
void CAsyncSocketEx::OnReceive(int) {}
void CAsyncSocketEx::OnSend(int) {}

} // namespace pickwren
