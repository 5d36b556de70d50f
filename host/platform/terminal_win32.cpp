#include "terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace ostrevin_host {

bool interactiveTerminal()
{
    return _isatty(0) && _isatty(1);
}

namespace {

// The host's lines end in "\n" on every platform, as they do on POSIX: in
// its default text mode the C runtime would write "\r\n". Set before main
// runs, in the file that the host program always links.
struct BinaryStandardStreams {
    BinaryStandardStreams()
    {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
} binaryStandardStreams;

} // namespace

} // namespace ostrevin_host
