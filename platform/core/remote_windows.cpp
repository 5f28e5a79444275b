#include "remote_windows.h"

#include "context.h"
#include "cross_post.h"
#include "../posix/local_socket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether a process accepts on the socket file now; the empty connection costs it nothing.
bool listening(const std::string& folder, const std::string& name)
{
    const int fd = local::connectTo(folder, name);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

Handle RemoteWindows::find(const std::string& className, const std::string& title)
{
    Remote wanted{desktop_.folders().runtimeFolder, publishedWindowName(className, title)};
    if (!listening(wanted.folder, wanted.name))
        return 0;
    for (const auto& [handle, remote] : remotes_)
        if (remote.folder == wanted.folder && remote.name == wanted.name)
            return handle;
    const Handle handle = Context::newHandle();
    remotes_.emplace(handle, std::move(wanted));
    return handle;
}

bool RemoteWindows::alive(Handle handle) const
{
    auto it = remotes_.find(handle);
    return it != remotes_.end() && listening(it->second.folder, it->second.name);
}

bool RemoteWindows::post(Handle handle, std::uint32_t message, WParam wParam, LParam lParam) const
{
    auto it = remotes_.find(handle);
    if (it == remotes_.end() || !CrossPost::mayCross(message))
        return false;
    const int fd = local::connectTo(it->second.folder, it->second.name);
    if (fd < 0)
        return false;
    const CrossPost::Bytes bytes = CrossPost{message, wParam, lParam}.encode();
    // A fresh connection's buffer takes a record whole; closing then tells the window it is complete.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    return sent == static_cast<ssize_t>(bytes.size());
}

} // namespace platform
