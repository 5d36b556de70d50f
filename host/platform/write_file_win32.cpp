/*
 * The Windows side of saving a file, built on the CRT's low-level I/O and Win32 calls. Links are
 * not followed, targets are only told apart as folders, existing files and missing paths, and
 * in-place writes always fail. Setting the mode and syncing a folder succeed without doing
 * anything, and Win32 failures map to EACCES.
 */
#include "write_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>

namespace ostrevin_host {

namespace fs = std::filesystem;

unsigned long currentProcessId()
{
    return GetCurrentProcessId();
}

bool followLinks(const std::string& path, std::string* target, int*)
{
    *target = path;
    return true;
}

SaveTarget examineSaveTarget(const std::string& path)
{
    SaveTarget target;
    std::error_code ec;
    if (fs::is_directory(path, ec)) target.kind = SaveTarget::Folder;
    else target.kind = fs::exists(path, ec) ? SaveTarget::Regular : SaveTarget::Missing;
    return target;
}

bool writeInPlace(const std::string&, const std::string&, int* error, std::string*)
{
    *error = EIO;  // examineSaveTarget finds no device here
    return false;
}

int openInPlace(const std::string& path, int* error)
{
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) *error = errno;
    return fd;
}

bool FolderLock::lock(const std::string& folder, int* error)
{
    const std::string name = (fs::path(folder) / ".ostrevin-host.lock").string();
    // OPEN_ALWAYS creates the lock file on first use and reuses it afterwards; read and write
    // sharing lets other processes open it and wait for the lock.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = EACCES;
        return false;
    }
    handle_ = file;
    OVERLAPPED at{};
    // Takes an exclusive lock on the file's first byte, blocking until other holders close their
    // handles.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        *error = EACCES;
        return false;
    }
    return true;
}

FolderLock::~FolderLock()
{
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

int createNewFile(const std::string& path, unsigned)
{
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long long writeSome(int fd, const char* data, std::size_t size)
{
    // _write takes an unsigned count, so one call writes at most 1 GiB (1 << 30); writeAll loops
    // for the rest.
    return _write(fd, data, unsigned(std::min<std::size_t>(size, std::size_t(1) << 30)));
}

bool setFileMode(int, unsigned, int*)
{
    return true;
}

bool syncFile(int fd, int* error)
{
    if (_commit(fd) == 0) return true;
    *error = errno;
    return false;
}

bool closeWritten(int fd, int* error)
{
    if (_close(fd) == 0) return true;
    *error = errno;
    return false;
}

bool replaceFile(const std::string& from, const std::string& to, int* error)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = EACCES;
    return false;
}

void removeFile(const std::string& path)
{
    _unlink(path.c_str());
}

bool syncFolder(const std::string&, int*)
{
    return true;
}

} // namespace ostrevin_host
