#pragma once
// Unix stream sockets named by a file in a folder, through which processes of one user reach each
// other. A socket address holds at most 107 bytes of path; a folder too long for that is reached
// through a descriptor of its own, so any folder works.
//
// Everything here is non-blocking and close-on-exec; any thread may call it.

#include <cstdint>
#include <string>

namespace platform::local {

// The identity of a socket file, so that only the file a listener made is removed again.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Listens on the socket file `name` in `folder` and returns the listening descriptor. A socket
// file that nobody accepts on any more (its process died) is replaced; one with a live listener
// is not: -1 with errno EADDRINUSE. `id` receives the identity of the new file.
int listenOn(const std::string& folder, const std::string& name, FileId& id);

// Starts a connection to the socket file `name` in `folder`. -1 with errno when there is no such
// file (ENOENT), nobody listens on it (ECONNREFUSED), or the listener's queue is full (EAGAIN):
// a listener that does not accept never holds the caller up.
int connectTo(const std::string& folder, const std::string& name);

// Removes the socket file `name` in `folder` when it is still the one `id` names: a later
// listener may have replaced it.
void removeSocketFile(const std::string& folder, const std::string& name, const FileId& id);

// Accepts the next connection on the listening socket `listener`; -1 with errno when none is
// waiting (EAGAIN) or accepting fails. Connections from processes of other users are closed at
// once and skipped.
int acceptFrom(int listener);

} // namespace platform::local
