/*
 * Wraps POSIX calls for file existence, creation, deletion, whole-file reads and writes,
 * timestamps and permission bits, and records failures through setLastError with codes from
 * errorFromErrno. File owns one descriptor and closes it on destruction or before a reopen;
 * readWholeFile and writeWholeFile are built on it. writeWholeFile fills a temporary file named
 * after the process and renames it over the target, so the target is replaced in one step. The
 * folder getters ask the current context's desktop service, and two of them create their folder on
 * each call.
 */
#include "platform/files.h"

#include "../core/context.h"
#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace platform {

// An empty path is answered false without a system call; any stat failure, such as a permission
// error on a parent folder, also reads as absent.
bool fileExists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the file was made here or already existed; only other failures set the last error.
bool createFileIfMissing(const std::string& path)
{
    // O_EXCL: an existing file is never opened, let alone truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        setLastError(errorFromErrno(errno));
    return errno == EEXIST;
}

bool deleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    setLastError(errorFromErrno(errno));
    return false;
}

// An existing directory counts as success, but an existing plain file of that name fails with its
// EEXIST error recorded.
bool createDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    if (::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isDirectory(path)))
        return true;
    setLastError(errorFromErrno(errno));
    return false;
}

// Reads in 64 KiB chunks until read returns 0; a failed open or read yields nothing, with the
// error already recorded by File.
std::optional<std::string> readWholeFile(const std::string& path)
{
    File file;
    if (file.open(path, File::Mode::Read) != 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const long n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    // The process id in the name keeps two processes writing the same path from sharing one
    // temporary file.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        // The scope closes the file before the rename.
        File file;
        if (file.open(temporary, File::Mode::WriteTruncate) != 0)
            return false;
        if (!file.write(bytes.data(), bytes.size())) {
            file.close();
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // rename replaces path in one step; on failure the temporary is removed so no stray copy is
    // left behind.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        setLastError(errorFromErrno(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The source is left with -1 so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() { close(); }

// Returns 0 or the recorded error code; any descriptor held before is closed first. Write mode
// creates or truncates the file with 0644, less the umask.
std::uint32_t File::open(const std::string& path, Mode mode)
{
    close();
    const int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        const std::uint32_t code = errorFromErrno(errno);
        setLastError(code);
        return code;
    }
    if (mode == Mode::Read) {
        struct stat st{};
        // open succeeds on a directory in read mode, so it is refused here with
        // ERROR_ACCESS_DENIED.
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            close();
            setLastError(ERROR_ACCESS_DENIED);
            return ERROR_ACCESS_DENIED;
        }
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return 0;
}

long File::read(void* buffer, std::size_t size)
{
    for (;;) {
        // Retries when a signal interrupts the call; 0 means end of file.
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR) {
            setLastError(errorFromErrno(errno));
            return -1;
        }
    }
}

bool File::write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves past what was taken until all
        // is written.
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastError(errorFromErrno(errno));
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void File::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// utime sets whole seconds only.
bool setFileTimes(const std::string& path, const FileTimes& times)
{
    struct utimbuf buf{};
    buf.actime = times.access;
    buf.modtime = times.modification;
    if (::utime(path.c_str(), &buf) == 0)
        return true;
    setLastError(errorFromErrno(errno));
    return false;
}

std::optional<FileTimes> fileTimes(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileTimes{st.st_atime, st.st_mtime};
}

bool setReadOnly(const std::string& path, bool readOnly)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Making read-only clears every write bit; undoing it restores only the owner's, so 0664
    // becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0;
}

bool setExecutable(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const mode_t mode = st.st_mode & 07777;
    // Each read bit shifted right by two lands on the same class's execute bit: 0644 gives 0444 >>
    // 2 = 0111, so the file becomes 0755.
    return ::chmod(path.c_str(), mode | ((mode & 0444) >> 2)) == 0;
}

bool isExecutable(const std::string& path)
{
    struct stat st{};
    // Only the owner's execute bit is checked.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

bool isReadOnly(const std::string& path)
{
    struct stat st{};
    // Read-only means no write bit for owner, group or others.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// The program's folders are the backend's: a real desktop's data directory, or a test's scratch
// folder.

namespace {
Folders folders() { return Context::current().services().desktop.folders(); }
} // namespace

std::string modulePath() { return folders().modulePath; }
std::string windowsFolder() { return folders().windowsFolder; }

std::string systemFolder()
{
    // The folder is created when missing, and its path is returned even when creation fails.
    const std::string folder = folders().systemFolder;
    createDirectory(folder);
    return folder;
}

std::string desktopFolder()
{
    const std::string folder = folders().desktopFolder;
    createDirectory(folder);
    return folder;
}

} // namespace platform
