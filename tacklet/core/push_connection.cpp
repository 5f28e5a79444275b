#include "tacklet/core/push_connection.h"

#include "common/framing.h"
#include "platform/errors.h"
#include "platform/loop.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "tacklet/app/messages.h"

#include <optional>
#include <system_error>

namespace tacklet {

namespace {

constexpr int kReceiveBufferSize = 4194304;

// A dotted address is used as it is; anything else is a host name, resolved to its first IPv4
// address. The resolver gets the name in the locale's character set.
std::optional<platform::Ipv4Address> ResolveHost(const std::string& host)
{
    const std::optional<std::string> narrow = platform::toLocaleCharset(host);
    if (!narrow)
        return std::nullopt;
    if (const auto address = platform::parseIpv4(*narrow))
        return address;
    return platform::resolveIpv4(*narrow);
}

} // namespace

CPushConnection::CPushConnection() : m_pQueue(std::make_unique<CMyQueue>()) {}

CPushConnection::~CPushConnection() { Close(); }

bool CPushConnection::Open(const std::string& host, int port)
{
    Close();

    if (!m_socket.create())
        return false;
    m_socket.setReceiveBufferSize(kReceiveBufferSize);
    const std::optional<platform::Ipv4Address> address = ResolveHost(host);
    // A port outside the 16-bit range would otherwise be cut down to some other port.
    if (!address || port <= 0 || port > 65535) {
        m_socket.close();
        platform::setLastError(platform::WSAEINVAL);
        return false;
    }
    if (!m_socket.connect(*address, static_cast<std::uint16_t>(port))) {
        m_socket.close();
        return false;
    }

    ++m_nSerial;
    m_nConnected.store(1);
    return true;
}

long CPushConnection::Send(const Packet& packet) { return SendFrame(m_socket, m_nConnected, packet); }

void CPushConnection::Close()
{
    m_nConnected.store(0);
    StopEventThread();
    m_socket.close();
    // Complete packets stay to be dispatched; the start of one that will never end must not
    // run into the next connection's bytes.
    m_pQueue->DropIncomplete();
}

// ---------------------------------------------------------------------------------------------
// The socket event thread

bool CPushConnection::StartEventThread(platform::Handle window)
{
    auto record = std::make_unique<EventThreadRecord>();
    if (!record->event.isValid())
        return false;
    record->connection = this;
    record->window = platform::postTarget(window);
    record->serial = m_nSerial;
    {
        std::lock_guard lock(m_recordLock);
        m_pThreadRecord = record.get();
    }
    try {
        m_eventThread = std::thread(&CPushConnection::EventThreadMain, std::move(record));
    } catch (const std::system_error&) {
        // The record went with the thread that could not be started.
        std::lock_guard lock(m_recordLock);
        m_pThreadRecord = nullptr;
        return false;
    }
    return true;
}

void CPushConnection::StopEventThread()
{
    {
        std::lock_guard lock(m_recordLock);
        if (m_pThreadRecord) {
            m_pThreadRecord->running.store(0);
            m_pThreadRecord->stop.request_stop();
            m_pThreadRecord->event.signal();
        }
    }
    if (m_eventThread.joinable())
        m_eventThread.join();
}

void CPushConnection::Post(const EventThreadRecord& record, std::uint32_t message)
{
    record.window.post(message, record.serial);
}

bool CPushConnection::QueueReceived(const EventThreadRecord& record, std::size_t count)
{
    for (std::size_t taken = 0;;) {
        taken += m_pQueue->Append(m_receiveArea.data() + taken, count - taken);
        if (!m_bReceivedNotePending.exchange(true))
            Post(record, WM_SOCKET_RECEIVED);
        // The rest stays in the receive area, and what follows it in the socket, until the GUI
        // thread has made room by popping.
        if (taken == count)
            return true;
        if (!m_pQueue->WaitForRoom(record.stop.get_token()))
            return false;
    }
}

void CPushConnection::EventThreadMain(std::unique_ptr<EventThreadRecord> record)
{
    platform::raiseThreadPriority();
    CPushConnection& connection = *record->connection;
    const platform::TcpSocket& socket = connection.m_socket;

    while (record->running.load()) {
        const unsigned events = record->event.wait(socket);
        if (!record->running.load())
            break;
        // A failed wait means the socket is unusable: that ends the connection as the peer's
        // close does, rather than waiting on it again and failing at once, for ever.
        bool ended = events == 0;
        if (events & platform::SocketEvent::kReadable) {
            // Bytes come out of the socket before its end does, so whatever the peer sent just
            // before it closed is appended before the close is reported.
            const long count = socket.receive(connection.m_receiveArea.data(), connection.m_receiveArea.size());
            if (count > 0) {
                if (!connection.QueueReceived(*record, static_cast<std::size_t>(count)))
                    break;
            } else if (count == 0 || platform::lastError() != platform::WSAEWOULDBLOCK)
                ended = true;
        }
        if (ended) {
            connection.m_nConnected.store(0);
            Post(*record, WM_SOCKET_CLOSED);
            break;
        }
    }

    {
        std::lock_guard lock(connection.m_recordLock);
        if (connection.m_pThreadRecord == record.get())
            connection.m_pThreadRecord = nullptr;
    }
    // Frees the record and closes its event object.
    record.reset();
}

} // namespace tacklet
