#include "module_loader.h"
#include "utf16.h"

#include <windows.h>

#include <string>
#include <utility>

namespace ostrevin_host {

namespace {

// The loader takes a module's path as it is only when it is full and has
// backslashes: a relative path, or one without a drive, is made full here.
std::wstring nativePath(const std::string& path)
{
    std::wstring out = widen(path);
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    const DWORD n = GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
    if (n == 0) return out;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(out.c_str(), n, &full[0], nullptr);
    if (written == 0 || written >= n) return out;
    full.resize(written);
    return full;
}

std::string lastErrorText(DWORD code)
{
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "system error";
    return text + " (error " + std::to_string(code) + ")";
}

HMODULE handleOf(void* native)
{
    return static_cast<HMODULE>(native);
}

} // namespace

bool Module::openNative(const std::string& path, std::string* error)
{
    // No message box for a module that does not load: the host reports it.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The DLLs the module imports are looked for in its own folder, then in
    // the program's (where pluginsdk.dll is) and the system's.
    const std::wstring file = nativePath(path);
    HMODULE handle =
        LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    DWORD code = GetLastError();
    if (!handle && code == ERROR_INVALID_PARAMETER) {
        // A Windows without those search flags: the classic search order.
        handle = LoadLibraryW(file.c_str());
        code = GetLastError();
    }
    SetErrorMode(oldMode);
    if (!handle) {
        if (error) *error = lastErrorText(code);
        return false;
    }
    native_ = handle;
    path_ = path;
    return true;
}

void Module::close()
{
    if (native_) {
        FreeLibrary(handleOf(native_));
        native_ = nullptr;
    }
}

void* Module::symbol(const char* name) const
{
    if (!native_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(handleOf(native_), name));
}

bool Module::contains(const void* address) const
{
    if (!native_ || !address) return false;
    // The module handle is the base of its image; the image's size is in its
    // own PE headers.
    const auto* base = static_cast<const unsigned char*>(native_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    const auto* p = static_cast<const unsigned char*>(address);
    return p >= base && p < base + nt->OptionalHeader.SizeOfImage;
}

bool Module::isLoaded(const std::string& path)
{
    HMODULE handle = nullptr;
    // By name, without taking a reference of its own.
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nativePath(path).c_str(), &handle) &&
           handle != nullptr;
}

const char* Module::suffix()
{
    return ".dll";
}

} // namespace ostrevin_host
