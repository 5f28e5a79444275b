#pragma once
// A plain blocking TCP client on loopback for the push server's tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pushsim_test {

using namespace std::chrono_literals;

inline constexpr auto kWait = 5s;  // generous: only reached when something is broken

// A plain blocking TCP client, as the programs use.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            connectError_ = errno;
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { close(); }

    bool connected() const { return connectError_ == 0; }
    int connectError() const { return connectError_; }

    bool write(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Exactly `count` bytes, or nothing when the stream ends or stays silent.
    std::optional<std::string> read(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            const std::optional<std::string> chunk = readSome(count - bytes.size());
            if (!chunk || chunk->empty()) return std::nullopt;
            bytes += *chunk;
        }
        return bytes;
    }

    // True once the server has closed the connection (end of stream or reset).
    bool waitClosed() {
        for (;;) {
            const std::optional<std::string> chunk = readSome(4096);
            if (!chunk) return false;
            if (chunk->empty()) return true;
        }
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // Up to `most` bytes; "" at the end of the stream; nothing on a timeout.
    std::optional<std::string> readSome(std::size_t most) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) != 1) {
            return std::nullopt;
        }
        std::string buffer(most, '\0');
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n <= 0) return std::string();
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    int fd_ = -1;
    int connectError_ = 0;
};

}  // namespace pushsim_test
