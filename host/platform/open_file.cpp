/*
 * Reads a descriptor to its end or until a size cap is passed, in reads of up to 64 KiB, retrying
 * reads a signal broke off.
 */
#include "open_file.h"

#include <cerrno>

namespace ostrevin_host {

bool readAll(int fd, std::uint64_t limit, std::string* text, int* error)
{
    char buffer[65536];
    // The cap is checked only between reads, so `text` can end up to 65536 bytes past `limit`; a
    // caller tells a capped read by size() > limit.
    while (text->size() <= limit) {
        const long long n = readSome(fd, buffer, sizeof buffer);
        if (n > 0) {
            text->append(buffer, std::size_t(n));
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        *error = errno;
        return false;
    }
    return true;
}

} // namespace ostrevin_host
