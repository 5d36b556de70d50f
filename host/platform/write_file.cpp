/*
 * Writes a whole string to a descriptor by calling writeSome until every byte is out.
 */
#include "write_file.h"

#include <cerrno>

namespace ostrevin_host {

bool writeAll(int fd, const std::string& contents, int* error)
{
    std::size_t done = 0;
    while (done < contents.size()) {
        const long long n = writeSome(fd, contents.data() + done, contents.size() - done);
        // A signal that came before any byte was written retries the same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace ostrevin_host
