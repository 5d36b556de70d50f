#include "atomic_file.h"

#include "open_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrevin_host {

namespace fs = std::filesystem;

namespace {

std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}

// A name for a temporary file beside `target` that no other save uses:
// the process, a count and a random number.
std::string temporaryName(const fs::path& target)
{
    static unsigned long count = 0;
    static std::mt19937_64 random{std::random_device{}()};
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (folder / ("." + target.filename().string() + "." + std::to_string(pid) + "." + std::to_string(count++) +
                      "." + std::to_string(random() % 1000000) + ".tmp"))
        .string();
}

std::string folderOf(const std::string& path)
{
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Temporary files of `target` that saves which crashed left behind. Called
// with the folder locked: a save makes its temporary file only while it
// holds the lock, so every one there now is a leftover.
void removeLeftovers(const fs::path& target)
{
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

#ifndef _WIN32

// The file that `path` names once every symbolic link is followed (the
// path itself when it is no link, or does not exist yet).
bool followLinks(const std::string& path, std::string* target, int* error)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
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
        current = next.is_absolute() ? link : (fs::path(folderOf(current)) / next).string();
    }
    *error = ELOOP;
    return false;
}

bool writeAll(int fd, const std::string& contents, int* error)
{
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Holds an exclusive lock on a folder while it lives.
class FolderLock {
public:
    bool lock(const std::string& folder, int* error)
    {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = errno;
            return false;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        return true;
    }
    ~FolderLock()
    {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }

private:
    int fd_ = -1;
};

// A device: written where it is, as no rename can replace it. Opened
// without waiting, so that a FIFO is refused at once (`*what` says so).
bool writeInPlace(const std::string& path, const std::string& contents, int* error, std::string* what)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = errno;
        if (errno == ENXIO) *what = "a FIFO";  // one that nobody reads
        return false;
    }
    if (!writableInPlace(fd, what)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = writeAll(fd, contents, error);
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

#endif

} // namespace

#ifndef _WIN32

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string* error,
                         bool lockFolder)
{
    int failure = 0;
    auto fail = [&](const std::string& what, int code) {
        *error = "cannot write " + what + ": " + reasonOf(code);
        return false;
    };
    std::string target;
    if (!followLinks(path, &target, &failure)) return fail(path, failure);

    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(path, errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(path, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        std::string what;
        if (writeInPlace(target, contents, &failure, &what)) return true;
        if (!what.empty()) {
            *error = "cannot write " + path + ": it is " + what + ", not a file";
            return false;
        }
        return fail(path, failure);
    }

    const std::string folder = folderOf(target);
    FolderLock lock;
    if (lockFolder) {
        if (!lock.lock(folder, &failure)) return fail(path, failure);
        removeLeftovers(target);
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(path, errno);
    }
    if (fd < 0) return fail(path, EEXIST);

    bool ok = writeAll(fd, contents, &failure);
    if (ok && exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
        failure = errno;
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        failure = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(path, failure);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
        failure = errno;
        ::close(dir);
        if (!synced) return fail(path, failure);
    }
    return true;
}

bool folderWritable(const std::string& folder, std::string* reason)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *reason = ec.message();
        return false;
    }
    const std::string probe = temporaryName(fs::path(folder) / "probe");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

#else

namespace {

// Holds an exclusive lock on a lock file in the folder while it lives.
class FolderLock {
public:
    bool lock(const std::string& folder, int* error)
    {
        const std::string name = (fs::path(folder) / ".ostrevin-host.lock").string();
        file_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            *error = EACCES;
            return false;
        }
        OVERLAPPED at{};
        if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
            *error = EACCES;
            return false;
        }
        return true;
    }
    ~FolderLock()
    {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string* error,
                         bool lockFolder)
{
    auto fail = [&](int code) {
        *error = "cannot write " + path + ": " + reasonOf(code);
        return false;
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail(EISDIR);
    FolderLock lock;
    int failure = 0;
    if (lockFolder) {
        if (!lock.lock(folderOf(path), &failure)) return fail(failure);
        removeLeftovers(path);
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(path);
        fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) return fail(errno);
    }
    if (fd < 0) return fail(EEXIST);
    bool ok = true;
    for (std::size_t done = 0; ok && done < contents.size();) {
        const int n = _write(fd, contents.data() + done, unsigned(std::min<std::size_t>(contents.size() - done, 1 << 30)));
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            ok = false;
        } else {
            done += std::size_t(n);
        }
    }
    if (ok && _commit(fd) != 0) {
        failure = errno;
        ok = false;
    }
    if (_close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    if (ok && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = EACCES;
        ok = false;
    }
    if (!ok) {
        _unlink(temporary.c_str());
        return fail(failure ? failure : EIO);
    }
    return true;
}

bool folderWritable(const std::string& folder, std::string* reason)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *reason = ec.message();
        return false;
    }
    const std::string probe = temporaryName(fs::path(folder) / "probe");
    const int fd = _open(probe.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    _close(fd);
    _unlink(probe.c_str());
    return true;
}

#endif

} // namespace ostrevin_host
