#include "held_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrevin_host {

namespace {

// The first room reserved on the disk (a page: a disk that is all but full
// still takes a few changes), doubled each time it is full.
constexpr std::size_t kFirstRoom = 4096;
// The address space mapped at once, so that the room grows without a new
// mapping: the largest journal. Only the room reserved is ever touched.
constexpr std::size_t kMapped = std::size_t(256) << 20;
// A write lock on the whole file, however long it grows.
struct flock wholeFile()
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

bool HeldFile::create(const std::string& path, int* error)
{
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);  // the settings may be private
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // Nobody else can hold a file made just now: the lock is had at once. A
    // lock of the process's own (fcntl), not of the open file (flock): a
    // child that a plugin forks and that outlives the host must not keep
    // its journal held.
    struct flock lock = wholeFile();
    while (::fcntl(fd, F_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        *error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    fd_ = fd;
    used_ = reserved_ = 0;
    return true;
}

bool HeldFile::append(const std::string& text, int* error)
{
    if (used_ + text.size() > reserved_) {
        if (used_ + text.size() > kMapped) {
            *error = EFBIG;
            return false;
        }
        if (!map_) {
            void* map = ::mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (map == MAP_FAILED) {
                *error = errno;
                return false;
            }
            map_ = static_cast<char*>(map);
        }
        // More room, reserved on the disk before it is written: a full disk
        // or a size limit is an error here, never a fault on a later copy.
        std::size_t room = reserved_ ? reserved_ * 2 : kFirstRoom;
        while (room < used_ + text.size()) room *= 2;
        if (room > kMapped) room = kMapped;
        const int failure = ::posix_fallocate(fd_, off_t(reserved_), off_t(room - reserved_));
        if (failure != 0) {
            *error = failure;
            return false;
        }
        reserved_ = room;
    }
    std::memcpy(map_ + used_, text.data(), text.size());
    used_ += text.size();
    return true;
}

void HeldFile::close()
{
    if (fd_ < 0) return;
    if (map_) ::munmap(map_, kMapped);
    if (reserved_ > used_ && ::ftruncate(fd_, off_t(used_)) != 0) {
        // The NUL bytes of the room stay at the end; readers skip them.
    }
    ::close(fd_);  // closing lets go of the lock
    fd_ = -1;
    map_ = nullptr;
    used_ = reserved_ = 0;
}

bool heldByLiveProcess(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // Read-only, it asks only whether another process holds the lock (this
    // one's own journal is never asked about: closing any descriptor of
    // the file would let go of its lock).
    struct flock probe = wholeFile();
    const bool live = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return live;
}

} // namespace ostrevin_host
