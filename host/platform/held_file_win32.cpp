#include "held_file.h"

#include "write_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace ostrevin_host {

bool HeldFile::create(const std::string& path, int* error)
{
    close();
    // The C library opens without delete sharing: while the file is open
    // here, nobody can open it alone (heldByLiveProcess) or remove it.
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    fd_ = fd;
    return true;
}

bool HeldFile::append(const std::string& text, int* error)
{
    return writeAll(fd_, text, error);  // one write, but for one cut short
}

void HeldFile::close()
{
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
}

bool heldByLiveProcess(const std::string& path)
{
    // Opened with no sharing at all: refused while any process has it open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

} // namespace ostrevin_host
