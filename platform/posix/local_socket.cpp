#include "local_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::local {

namespace {

// The folder, open for lookups only, with the address of a name inside it.
class Place {
public:
    Place(const std::string& folder, const std::string& name) : name_(name)
    {
        folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0 || name.empty() || name.find('/') != std::string::npos)
            return;
        address_.sun_family = AF_UNIX;
        const std::string direct = folder + "/" + name;
        // The kernel resolves the descriptor's link like any folder, so a long folder costs
        // nothing but a short detour.
        const std::string path =
            direct.size() < sizeof address_.sun_path ? direct : "/proc/self/fd/" + std::to_string(folder_) + "/" + name;
        if (path.size() >= sizeof address_.sun_path)
            return;
        std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
        valid_ = true;
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place()
    {
        if (folder_ >= 0)
            ::close(folder_);
    }

    // False (errno set) when the folder cannot be opened or the name cannot be a file in it.
    bool valid() const
    {
        if (!valid_ && folder_ >= 0)
            errno = ENAMETOOLONG;
        return valid_;
    }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t length() const { return sizeof address_; }

    bool identify(FileId& id) const
    {
        struct stat info;
        if (::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode))
            return false;
        id = FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        return true;
    }
    void remove() const { ::unlinkat(folder_, name_.c_str(), 0); }

private:
    std::string name_;
    int folder_ = -1;
    sockaddr_un address_{};
    bool valid_ = false;
};

int streamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

int connectAt(const Place& place)
{
    if (!place.valid())
        return -1;
    const int fd = streamSocket();
    if (fd < 0)
        return -1;
    int result;
    do
        result = ::connect(fd, place.address(), place.length());
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

} // namespace

int listenOn(const std::string& folder, const std::string& name, FileId& id)
{
    const Place place(folder, name);
    if (!place.valid())
        return -1;
    const int fd = streamSocket();
    if (fd < 0)
        return -1;
    int result = ::bind(fd, place.address(), place.length());
    if (result != 0 && errno == EADDRINUSE) {
        FileId stale;
        const int probe = connectAt(place);
        if (probe >= 0) {
            ::close(probe);
        } else if (errno == ECONNREFUSED && place.identify(stale)) {
            // Left by a process that died: nobody will ever accept on it.
            place.remove();
            result = ::bind(fd, place.address(), place.length());
        }
        if (result != 0)
            errno = EADDRINUSE;
    }
    if (result == 0 && ::listen(fd, 16) == 0 && place.identify(id))
        return fd;
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
}

int connectTo(const std::string& folder, const std::string& name)
{
    const Place place(folder, name);
    return connectAt(place);
}

void removeSocketFile(const std::string& folder, const std::string& name, const FileId& id)
{
    const Place place(folder, name);
    FileId now;
    if (place.valid() && place.identify(now) && now.device == id.device && now.inode == id.inode)
        place.remove();
}

int acceptFrom(int listener)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return -1;
        }
        // The folder is private already; a peer of another user (root, say) is still not ours.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid())
            return fd;
        ::close(fd);
    }
}

} // namespace platform::local
