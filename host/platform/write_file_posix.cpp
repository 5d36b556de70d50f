/*
 * The POSIX side of saving a file: it follows symbolic links to the real target, classifies what
 * lies there, writes devices and FIFOs in place, locks a folder with flock, and does the create,
 * write, sync, close and rename steps of a replace. Each call wraps one or two system calls and
 * passes errno back through an out-parameter, leaving the order of steps to the caller.
 */
#include "write_file.h"

#include "open_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrevin_host {

namespace fs = std::filesystem;

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

bool followLinks(const std::string& path, std::string* target, int* error)
{
    std::string current = path;
    // At most 40 hops are followed; a longer chain, or a cycle, ends with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that does not exist, or is no link, ends the walk, so a missing save target still
        // resolves to itself.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), &link[0], link.size());
        if (n < 0) {
            *error = errno;
            return false;
        }
        link.resize(std::size_t(n));
        const fs::path next(link);
        const fs::path here(current);
        // A relative link is read against the folder that holds the link: link a/b pointing to c
        // continues at a/c, and a bare name with no parent uses ".".
        current = next.is_absolute() ? link
                                     : ((here.has_parent_path() ? here.parent_path() : fs::path(".")) / next).string();
    }
    *error = ELOOP;
    return false;
}

SaveTarget examineSaveTarget(const std::string& path)
{
    SaveTarget target;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        target.kind = errno == ENOENT ? SaveTarget::Missing : SaveTarget::Failed;
        target.error = errno;
        return target;
    }
    target.kind = S_ISDIR(st.st_mode) ? SaveTarget::Folder : S_ISREG(st.st_mode) ? SaveTarget::Regular : SaveTarget::Other;
    // Keeps the permission, setuid, setgid and sticky bits (07777) and drops the file-type bits.
    target.mode = unsigned(st.st_mode & 07777);
    return target;
}

int openInPlace(const std::string& path, int* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK only served to refuse an unread FIFO at open; clearing it lets writeAll's writes
    // block normally.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool writeInPlace(const std::string& path, const std::string& contents, int* error, std::string* what)
{
    const int fd = openInPlace(path, error);
    if (fd < 0) {
        if (*error == ENXIO) *what = "a FIFO";  // one that nobody reads
        return false;
    }
    if (!writableInPlace(fd, what)) {
        ::close(fd);
        return false;
    }
    bool ok = writeAll(fd, contents, error);
    // A failing close counts when the write succeeded, since close can report a delayed write
    // error; an earlier write error is kept as it is.
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

bool FolderLock::lock(const std::string& folder, int* error)
{
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        *error = errno;
        return false;
    }
    // Blocks until every other holder has closed its descriptor; a signal restarts the wait.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        *error = errno;
        return false;
    }
    return true;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

int createNewFile(const std::string& path, unsigned mode)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
}

long long writeSome(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, size);
}

bool setFileMode(int fd, unsigned mode, int* error)
{
    if (::fchmod(fd, mode_t(mode)) == 0) return true;
    *error = errno;
    return false;
}

bool syncFile(int fd, int* error)
{
    if (::fsync(fd) == 0) return true;
    *error = errno;
    return false;
}

bool closeWritten(int fd, int* error)
{
    if (::close(fd) == 0) return true;
    *error = errno;
    return false;
}

bool replaceFile(const std::string& from, const std::string& to, int* error)
{
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = errno;
    return false;
}

void removeFile(const std::string& path)
{
    ::unlink(path.c_str());
}

bool syncFolder(const std::string& folder, int* error)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true;
    // EINVAL means the file system cannot fsync a folder, and that counts as success.
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    *error = errno;
    ::close(dir);
    return synced;
}

} // namespace ostrevin_host
