/*
 * Provides a named lock backed by a lock file, a splitter for command lines, and calls that hand
 * program starts and the OS version query to the current context's processes service. NamedMutex
 * holds an exclusive flock on a file in the runtime folder for as long as it keeps the descriptor,
 * and its destructor gives the lock up by closing it.
 */
#include "platform/process.h"

#include "../core/context.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
        ::close(fd_);   // closing the descriptor releases the lock
}

// Returns 0 when the lock is now held, ERROR_ALREADY_EXISTS when this object already holds one or
// another holder has the name, and ERROR_INVALID_PARAMETER for an empty name or one with a slash,
// which could reach outside the folder. The lock file stays on disk afterwards; only the lock
// goes.
std::uint32_t NamedMutex::create(const std::string& name)
{
    if (fd_ >= 0)
        return ERROR_ALREADY_EXISTS;
    if (name.empty() || name.find('/') != std::string::npos)
        return ERROR_INVALID_PARAMETER;
    const std::string folder = Context::current().services().desktop.folders().runtimeFolder;
    // A failure here is not checked; the open below then reports the error.
    createDirectory(folder);
    const std::string path = folder + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errorFromErrno(errno);
    // flock locks belong to the open file description, so a second holder in this very process
    // is refused just like one in another process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : errorFromErrno(e);
    }
    fd_ = fd;
    return 0;
}

// Arguments after the program keep backslashes literal unless a quote follows; 2n of them before a
// quote give n and the quote toggles quoting, 2n+1 give n and a literal quote, and inside quotes a
// doubled quote is one quote. So C:\dir\p.exe a\\\"b "x ""y"" z" gives C:\dir\p.exe, a\"b and x
// "y" z.
std::vector<std::string> splitCommandLine(const std::string& line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\t'; };

    while (i < n && isSpace(line[i]))
        ++i;
    // A blank line gives no arguments at all, not even an empty program name.
    if (i >= n)
        return args;

    // The program name: quotes group, backslashes are plain characters.
    std::string program;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"')
            program += line[i++];
        // An unclosed quote runs the name to the end of the line.
        if (i < n)
            ++i;
    } else {
        while (i < n && !isSpace(line[i]))
            program += line[i++];
    }
    args.push_back(program);

    for (;;) {
        while (i < n && isSpace(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !isSpace(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // A quoted empty argument "" is kept as an empty string.
        args.push_back(arg);
    }
    return args;
}

// Starting programs is the desktop's business: the backend's processes service does it.

std::uint32_t startProgram(const std::string& commandLine, bool showWindow)
{
    return Context::current().services().processes.startProgram(commandLine, showWindow);
}

std::uint32_t startElevated(const std::string& file, const std::string& params)
{
    return Context::current().services().processes.startElevated(file, params);
}

std::uint32_t openWithDesktop(const std::string& target)
{
    return Context::current().services().processes.openWithDesktop(target);
}

int osMajorVersion() { return Context::current().services().processes.osMajorVersion(); }

} // namespace platform
