#pragma once
// The windows of one loop that other processes of the same user may find by class name and title
// and post to. Each published window listens on a Unix stream socket in the user's runtime folder,
// named after its class and title; a process that finds the file connects, writes one record
// (CrossPost) and closes, and the record becomes a posted message in this loop, delivered like
// any other post.
//
// The sockets are read by the loop's descriptor watches, so a process that writes garbage, too
// much, or nothing at all costs a bounded number of small buffers and is dropped: it can neither
// crash nor stall the loop. A window is unpublished (its socket closed and its file removed) as
// soon as it is destroyed; a process that dies leaves a file nobody listens on, which a finder
// takes for no window and the next publisher of that name replaces.
//
// GUI thread only.

#include "cross_post.h"
#include "desktop_service.h"
#include "message_loop.h"
#include "../posix/local_socket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class PublishedWindows {
public:
    PublishedWindows(MessageLoop& loop, DesktopService& desktop) : loop_(loop), desktop_(desktop) {}
    PublishedWindows(const PublishedWindows&) = delete;
    PublishedWindows& operator=(const PublishedWindows&) = delete;
    ~PublishedWindows();

    // Publishes `window` under its class name and title, taking `messages` from other processes
    // (a window published already keeps its socket and takes the new list). False when a live
    // window of another loop or process holds that class and title, or no socket can be made.
    bool publish(Handle window, const std::string& className, const std::string& title,
                 const std::vector<std::uint32_t>& messages);
    // A published window that changed its title is found by the new one from now on; when that
    // is taken it is no longer published.
    void retitled(Handle window, const std::string& className, const std::string& title);
    void destroyed(Handle window);

private:
    // Connections beyond this many per window close the oldest: a peer that holds connections
    // open without finishing them cannot hoard descriptors.
    static constexpr std::size_t kMaxConnections = 8;

    struct Publication {
        std::string folder;
        std::string name;
        int fd = -1;
        local::FileId file;
        std::set<std::uint32_t> accepted;
        std::deque<int> connections;   // oldest first
    };
    struct Connection {
        Handle window = 0;
        // One byte more than a record: a peer that sends more is caught at once.
        std::array<unsigned char, CrossPost::kSize + 1> bytes{};
        std::size_t have = 0;
    };

    bool listen(Handle window, Publication& publication, const std::string& className, const std::string& title);
    void close(Publication& publication);
    void accept(Handle window);
    void receive(int fd);
    void drop(int fd);

    MessageLoop& loop_;
    DesktopService& desktop_;
    std::map<Handle, Publication> publications_;
    std::map<int, Connection> connections_;
};

} // namespace platform
