/*
 * Publishes windows through listening sockets. listen() makes the socket and adds a background
 * watch that calls accept(). Each accepted descriptor gets its own watch feeding receive(), and
 * receive() turns one complete record into a post on the loop. publications_ and connections_
 * refer to each other by window and descriptor, and drop() keeps both in step. close() drops every
 * connection of a publication before its listening socket, so a connection never outlives its
 * window's entry.
 */
#include "published_windows.h"

#include "platform/descriptor_watch.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

PublishedWindows::~PublishedWindows()
{
    for (auto& [window, publication] : publications_)
        close(publication);
}

bool PublishedWindows::publish(Handle window, const std::string& className, const std::string& title,
                               const std::vector<std::uint32_t>& messages)
{
    const std::set<std::uint32_t> accepted(messages.begin(), messages.end());
    if (auto it = publications_.find(window); it != publications_.end()) {
        it->second.accepted = accepted;
        return true;
    }
    Publication publication;
    publication.accepted = accepted;
    if (!listen(window, publication, className, title))
        return false;
    publications_.emplace(window, std::move(publication));
    return true;
}

void PublishedWindows::retitled(Handle window, const std::string& className, const std::string& title)
{
    auto it = publications_.find(window);
    // An unchanged name would give the same socket file, so the existing socket is kept as it is.
    if (it == publications_.end() || it->second.name == publishedWindowName(className, title))
        return;
    // The old socket and its connections go first. If the new name cannot be listened on, the
    // entry is erased, because its descriptor is already -1.
    close(it->second);
    if (!listen(window, it->second, className, title))
        publications_.erase(it);
}

void PublishedWindows::destroyed(Handle window)
{
    auto it = publications_.find(window);
    if (it == publications_.end())
        return;
    close(it->second);
    publications_.erase(it);
}

bool PublishedWindows::listen(Handle window, Publication& publication, const std::string& className,
                              const std::string& title)
{
    publication.folder = desktop_.folders().runtimeFolder;
    publication.name = publishedWindowName(className, title);
    createDirectory(publication.folder);
    publication.fd = local::listenOn(publication.folder, publication.name, publication.file);
    if (publication.fd < 0)
        return false;
    // The watch is a background one. The callback captures the handle rather than the publication,
    // so a late call for a window that is gone finds nothing and returns.
    loop_.watches().watch(
        publication.fd, kDescriptorReadable, [this, window](int, unsigned) { accept(window); }, true);
    return true;
}

void PublishedWindows::close(Publication& publication)
{
    // Iterates over a copy because drop() erases from publication.connections.
    for (int fd : std::deque<int>(publication.connections))
        drop(fd);
    loop_.watches().unwatch(publication.fd);
    ::close(publication.fd);
    publication.fd = -1;
    local::removeSocketFile(publication.folder, publication.name, publication.file);
}

void PublishedWindows::accept(Handle window)
{
    auto it = publications_.find(window);
    if (it == publications_.end())
        return;
    Publication& publication = it->second;
    // A bounded number per round, so that a flood of connections cannot keep the loop here.
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        const int fd = local::acceptFrom(publication.fd);
        if (fd < 0)
            return;
        // At the limit the oldest connection is dropped before the new one joins: with 8 open, the
        // ninth closes the first.
        if (publication.connections.size() >= kMaxConnections)
            drop(publication.connections.front());
        connections_[fd] = Connection{window};
        publication.connections.push_back(fd);
        loop_.watches().watch(fd, kDescriptorReadable, [this](int ready, unsigned) { receive(ready); }, true);
    }
}

void PublishedWindows::receive(int fd)
{
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    Connection& connection = it->second;
    // The buffer holds kSize + 1 bytes, so a read never takes more than one byte past a record.
    const ssize_t n = ::recv(fd, connection.bytes.data() + connection.have, connection.bytes.size() - connection.have,
                             MSG_DONTWAIT);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            drop(fd);
        return;
    }
    if (n > 0) {
        connection.have += static_cast<std::size_t>(n);
        // More than kSize bytes means more than one record, which is never a post.
        if (connection.have > CrossPost::kSize)
            drop(fd);
        return;
    }
    // The peer has finished: exactly one record that the window takes is a post.
    if (connection.have == CrossPost::kSize) {
        CrossPost::Bytes bytes;
        std::copy_n(connection.bytes.begin(), CrossPost::kSize, bytes.begin());
        const std::optional<CrossPost> post = CrossPost::decode(bytes);
        // at() cannot miss: a publication is erased only after close() has dropped its
        // connections.
        const Publication& publication = publications_.at(connection.window);
        if (post && publication.accepted.count(post->message))
            loop_.post(connection.window, post->message, post->wParam, post->lParam);
    }
    // Every finished connection is closed, whether its record was taken or not.
    drop(fd);
}

void PublishedWindows::drop(int fd)
{
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    if (auto publication = publications_.find(it->second.window); publication != publications_.end())
        std::erase(publication->second.connections, fd);
    connections_.erase(it);
    // Unwatched before closing, so the descriptor number, which the system may reuse, is not
    // polled again for this connection.
    loop_.watches().unwatch(fd);
    ::close(fd);
}

} // namespace platform
