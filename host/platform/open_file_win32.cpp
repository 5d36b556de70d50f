/*
 * Windows versions: the path is first opened with no access rights, only to learn its type and
 * file information, so a pipe or device is classed without any read. Only a disk file that is not
 * a folder is then opened again through the C runtime. Windows error codes are turned into errno
 * values for `error`.
 */
#include "open_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace ostrevin_host {

OpenedFile openRegularFile(const std::string& path)
{
    OpenedFile file;
    // A handle opened for its attributes only never waits on a pipe or a
    // device; the type is checked before any data is read.
    HANDLE probe = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND gives Missing with ENOENT;
        // ERROR_ACCESS_DENIED gives Failed with EACCES; any other code gives Failed with EIO.
        file.kind = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? OpenedFile::Missing
                                                                                  : OpenedFile::Failed;
        file.error = code == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        if (file.kind == OpenedFile::Failed && code != ERROR_ACCESS_DENIED) file.error = EIO;
        return file;
    }
    const DWORD type = GetFileType(probe);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(probe, &info) != 0;
    CloseHandle(probe);
    // A folder also reports FILE_TYPE_DISK, so the type check comes first and the directory
    // attribute then tells the two apart.
    if (type != FILE_TYPE_DISK) {
        file.kind = OpenedFile::Other;
        file.what = type == FILE_TYPE_PIPE ? "a pipe" : type == FILE_TYPE_CHAR ? "a character device" : "no regular file";
        return file;
    }
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        file.kind = OpenedFile::Folder;
        return file;
    }
    // The probe is closed by now, so the path is opened again; a failure leaves the kind Failed
    // with the C runtime's errno.
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    file.kind = OpenedFile::Regular;
    file.fd = fd;
    // When the information could not be had, size, device and inode stay 0. High 1 and low 0
    // combine to 4294967296.
    if (known) {
        file.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        file.device = info.dwVolumeSerialNumber;
        file.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return file;
}

long long readSome(int fd, char* buffer, std::size_t size)
{
    return ::_read(fd, buffer, unsigned(size));
}

void closeFile(int fd)
{
    if (fd >= 0) ::_close(fd);
}

bool writableInPlace(int fd, std::string* what)
{
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // Only a pipe is refused; an invalid handle or any other type passes.
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE) {
        *what = "a pipe";
        return false;
    }
    return true;
}

} // namespace ostrevin_host
