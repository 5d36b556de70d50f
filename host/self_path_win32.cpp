#include "self_path.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace ostrevin {

std::string executableDir()
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path().u8string();
}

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

} // namespace ostrevin
