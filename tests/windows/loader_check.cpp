// Loads Quorbel.dll through the Windows loader, as a host does, and checks
// what the loader finds in it: the 64-byte `exports` record field by field,
// the two entry functions, the version resource, one getPlugin/deleteMe
// round, and that FreeLibrary really unloads the module. Then the same
// module through the host's own loader seam (ostrevin_host::Module).
//
//   loader_check PATH\TO\Quorbel.dll
//
// Prints one line per check; exit status 0 when all passed, 1 otherwise.
#include "module_loader.h"
#include "quorbel_version.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::wstring widen(const std::string& text)
{
    std::wstring out;
    // Widens byte by byte rather than through a code page: each char is taken as unsigned, so
    // bytes above 127 become code points 128–255 instead of negative values. Forward slashes
    // become backslashes, so "out/Quorbel.dll" reaches the wide loader APIs as "out\Quorbel.dll".
    for (char c : text) out.push_back(c == '/' ? L'\\' : static_cast<unsigned char>(c));
    return out;
}

std::string narrow(const wchar_t* text)
{
    std::string out;
    // Only ASCII survives: any wide character at or above 128 becomes '?'. A null pointer yields
    // an empty string because the loop condition tests text before reading it.
    for (; text && *text; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

// The loaded image's PE headers: where its sections lie and which may be
// written.
struct Image {
    const unsigned char* base = nullptr;
    const IMAGE_NT_HEADERS* nt = nullptr;

    // A loaded module's handle is the address of its mapped image, so the handle serves as the
    // base. The DOS header's e_lfanew gives the offset of the NT headers from that base; neither
    // header's signature is checked.
    explicit Image(HMODULE module) : base(reinterpret_cast<const unsigned char*>(module))
    {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    }
    // Walks the section table in order and returns the first section whose [VirtualAddress,
    // VirtualAddress + VirtualSize) range, taken from base, holds the address. Example: a section
    // at RVA 0x2000 with size 0x150 holds base+0x2000 through base+0x214F. Addresses in the
    // headers, in gaps or outside the image give nullptr.
    const IMAGE_SECTION_HEADER* sectionOf(const void* address) const
    {
        const auto* p = static_cast<const unsigned char*>(address);
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
            const unsigned char* start = base + section->VirtualAddress;
            if (p >= start && p < start + section->Misc.VirtualSize) return section;
        }
        return nullptr;
    }
    bool inReadOnlyData(const void* address) const
    {
        const IMAGE_SECTION_HEADER* s = sectionOf(address);
        // True only for a section that is neither writable nor executable, which separates
        // constant data from both code and writable data; an address in no section gives false.
        return s && !(s->Characteristics & IMAGE_SCN_MEM_WRITE) && !(s->Characteristics & IMAGE_SCN_MEM_EXECUTE);
    }
    bool inCode(const void* address) const
    {
        const IMAGE_SECTION_HEADER* s = sectionOf(address);
        return s && (s->Characteristics & IMAGE_SCN_MEM_EXECUTE);
    }
};

template <typename T>
T fieldAt(const unsigned char* record, std::size_t offset)
{
    T value;
    // memcpy instead of a pointer cast lets a field be read at any offset without depending on the
    // record's alignment or on aliasing rules.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

bool moduleMapped(const std::wstring& path)
{
    HMODULE h = nullptr;
    // UNCHANGED_REFCOUNT looks the module up by path without taking a reference, so probing before
    // and after FreeLibrary does not itself keep the module mapped.
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &h) && h;
}

void checkRecord(HMODULE module)
{
    const Image image(module);
    // "exports" is a data export: GetProcAddress yields the record's address, which is then read
    // as raw bytes.
    const auto* record = reinterpret_cast<const unsigned char*>(GetProcAddress(module, "exports"));
    const void* getPlugin = reinterpret_cast<const void*>(GetProcAddress(module, "getPlugin"));
    const void* deleteMe = reinterpret_cast<const void*>(GetProcAddress(module, "deleteMe"));
    check(record != nullptr, "GetProcAddress finds 'exports'");
    check(getPlugin != nullptr, "GetProcAddress finds 'getPlugin'");
    check(deleteMe != nullptr, "GetProcAddress finds 'deleteMe'");
    // Every later check reads through these three addresses, so returning here avoids
    // dereferencing null.
    if (!record || !getPlugin || !deleteMe) return;
    // Tests the first byte and the byte at offset 63, so the end of the 64-byte record must lie in
    // the image as well as its start; the two ends need not share a section.
    check(image.sectionOf(record) && image.sectionOf(record + 63), "the 64-byte record lies inside the module");
    check(image.inCode(getPlugin) && image.inCode(deleteMe), "getPlugin and deleteMe are code of the module");

    struct IntField {
        std::size_t offset;
        const char* name;
        std::int32_t expected;
    };
    // Four-byte integers sit at 0, 4, 40 and 44, while eight-byte pointers fill 8 through 39 and
    // 48 through 63. The layout as tested therefore assumes 64-bit pointers.
    const IntField ints[] = {
        {0, "abiVersion", 95},
        {4, "padding", 0},
        {40, "pluginKind", 1},
        {44, "padding", 0},
    };
    for (const IntField& f : ints) {
        const std::int32_t got = fieldAt<std::int32_t>(record, f.offset);
        check(got == f.expected, "offset " + std::to_string(f.offset) + " " + f.name + " = " + std::to_string(got) +
                                     ", expected " + std::to_string(f.expected));
    }

    struct TextField {
        std::size_t offset;
        const char* name;
        const char* expected;  // nullptr: any text that is not empty
    };
    const TextField texts[] = {
        {8, "sourcePath", nullptr},
        {16, "className", "Quorbel"},
        {24, "pluginTitle", "This plugins lets you change the scale of all the cars in the lobby"},
        {32, "versionText", QUORBEL_VERSION_TEXT},
    };
    for (const TextField& f : texts) {
        // Each text field holds a pointer to the string, not the characters themselves, so the
        // pointer is read first and vetted before it is dereferenced.
        const char* text = fieldAt<const char*>(record, f.offset);
        const std::string where = "offset " + std::to_string(f.offset) + " " + f.name;
        // Only an address in the module's read-only data may be read here.
        if (!text || !image.inReadOnlyData(text)) {
            check(false, where + " points into the module's read-only data");
            continue;
        }
        const std::string got = text;
        // A null expected value accepts any non-empty text, which is how sourcePath is handled
        // above; its exact form is tested separately below.
        if (f.expected)
            check(got == f.expected, where + " = \"" + got + "\", expected \"" + f.expected + "\"");
        else
            check(!got.empty(), where + " = \"" + got + "\", expected a path");
    }
    // The full path of the file that defines the record, as at build time.
    const std::string source = fieldAt<const char*>(record, 8) && image.inReadOnlyData(fieldAt<const char*>(record, 8))
                                   ? fieldAt<const char*>(record, 8)
                                   : "";
    // A path counts as absolute when it begins with a slash or backslash, or when its second
    // character is a colon. "C:\src\Quorbel.cpp" passes the second test; "src\Quorbel.cpp" fails
    // both.
    const bool absolute = (!source.empty() && (source[0] == '/' || source[0] == '\\')) ||
                          (source.size() > 2 && source[1] == ':');
    const std::string tail = "Quorbel.cpp";
    // The suffix test compares the last 11 characters with "Quorbel.cpp". The strict size check
    // means the path must hold something before the file name.
    check(absolute && source.size() > tail.size() && source.compare(source.size() - tail.size(), tail.size(), tail) == 0,
          "sourcePath is the full path of Quorbel.cpp");

    // The record's two pointer fields must equal the exported functions exactly, so calling
    // through the record reaches the same code as looking the functions up by name.
    check(fieldAt<const void*>(record, 48) == getPlugin, "offset 48 getPluginFn = GetProcAddress(\"getPlugin\")");
    check(fieldAt<const void*>(record, 56) == deleteMe, "offset 56 deleteMeFn = GetProcAddress(\"deleteMe\")");
}

void checkVersionResource(const std::wstring& path)
{
    DWORD ignored = 0;
    // A zero size means the file has no version resource or could not be read. Every later query
    // needs the filled buffer, so the function returns early.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    check(size > 0, "GetFileVersionInfoSize finds a version resource");
    if (!size) return;
    std::vector<unsigned char> data(size);
    check(GetFileVersionInfoW(path.c_str(), 0, size, data.data()) != 0, "GetFileVersionInfo reads it");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof *fixed) {
        const DWORD high = MAKELONG(QUORBEL_VERSION_MINOR, QUORBEL_VERSION_MAJOR);
        const DWORD low = MAKELONG(QUORBEL_VERSION_BUILD, QUORBEL_VERSION_PATCH);
        check(fixed->dwFileVersionMS == high && fixed->dwFileVersionLS == low,
              "fixed file version " QUORBEL_VERSION_TEXT);
        check(fixed->dwProductVersionMS == high && fixed->dwProductVersionLS == low,
              "fixed product version " QUORBEL_VERSION_TEXT);
    } else {
        check(false, "VerQueryValue finds the fixed file information");
    }

    // The string table of the resource's own language and code page.
    struct Translation {
        WORD language, codePage;
    };
    // Only the first translation entry is used. Its language and code page name the string block.
    Translation* translation = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        !translation || length < sizeof *translation) {
        check(false, "VerQueryValue finds the resource's translation");
        return;
    }
    wchar_t block[64];
    // Each value is printed as four lowercase hex digits. Example: language 0x0409 and code page
    // 0x04b0 give "\StringFileInfo\040904b0\".
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);

    const struct {
        const wchar_t* key;
        const char* expected;
    } strings[] = {
        {L"FileVersion", QUORBEL_VERSION_TEXT},
        {L"ProductVersion", QUORBEL_VERSION_TEXT},
        {L"InternalName", "Quorbel.dll"},
        {L"OriginalFilename", "Quorbel.dll"},
    };
    for (const auto& s : strings) {
        const std::wstring query = std::wstring(block) + s.key;
        wchar_t* value = nullptr;
        const std::string name = narrow(s.key);
        // On success, value points at a wide string inside data, so it stays valid only while data
        // lives.
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
            check(false, "version string " + name + " is present");
            continue;
        }
        const std::string got = narrow(value);
        check(got == s.expected, "version string " + name + " = \"" + got + "\", expected \"" + s.expected + "\"");
    }
}

// The shared handle at getPlugin's address, read as its two words: the
// object's address and its reference-count block's.
struct HandleWords {
    const void* object;
    const void* counts;
};

HandleWords readHandle(std::uintptr_t address)
{
    HandleWords words;
    // The address is not checked here; callers pass only what getPlugin returned.
    std::memcpy(&words, reinterpret_cast<const void*>(address), sizeof words);
    return words;
}

void checkEntryFunctions(HMODULE module)
{
    const Image image(module);
    // getPlugin is typed as returning an integer address, not a pointer to a plugin type, so the
    // test can read the handle as raw words without knowing the plugin's classes.
    auto getPlugin = reinterpret_cast<std::uintptr_t (*)()>(GetProcAddress(module, "getPlugin"));
    auto deleteMe = reinterpret_cast<void (*)()>(GetProcAddress(module, "deleteMe"));
    if (!getPlugin || !deleteMe) return;

    deleteMe();  // before any getPlugin: nothing happens
    const std::uintptr_t first = getPlugin();
    // Rejects null, addresses outside the image and addresses in constant data. Any other section
    // of the image is accepted, writable or executable.
    check(first != 0 && image.sectionOf(reinterpret_cast<const void*>(first)) &&
              !image.inReadOnlyData(reinterpret_cast<const void*>(first)),
          "getPlugin returns the address of a handle in the module's writable data");
    if (!first) return;
    const HandleWords made = readHandle(first);
    check(made.object && made.counts, "the handle holds an object and its counts");
    check(made.object && !image.sectionOf(made.object), "the object lives outside the module's image (on the heap)");
    const void* vtable = nullptr;
    // The first word of a polymorphic object is read as its virtual table pointer. That pointer
    // must land in the module's constant data.
    if (made.object) std::memcpy(&vtable, made.object, sizeof vtable);
    check(vtable && image.inReadOnlyData(vtable), "the object's virtual table is the module's");

    const std::uintptr_t second = getPlugin();
    const HandleWords again = readHandle(second);
    // Both the handle's address and the object inside it must be unchanged, so a second call must
    // not build a new object.
    check(second == first && again.object == made.object, "a second getPlugin returns the same handle and object");

    deleteMe();
    // The same address is read again after deleteMe; this works because the handle's storage
    // belongs to the still-loaded module.
    const HandleWords emptied = readHandle(first);
    check(!emptied.object && !emptied.counts, "deleteMe empties both halves of the handle");
    deleteMe();  // a second deleteMe does nothing
    check(readHandle(first).object == nullptr, "a second deleteMe leaves the handle empty");
}

void checkWindowsLoader(const std::wstring& path)
{
    // Must run before LoadLibrary. A module that is already mapped would keep its earlier
    // reference, and then the unload test at the end could not pass.
    check(!moduleMapped(path), "the module is not loaded before LoadLibrary");
    HMODULE module = LoadLibraryW(path.c_str());
    check(module != nullptr, "LoadLibrary loads the module");
    if (!module) {
        std::printf("     (error %lu)\n", GetLastError());
        return;
    }
    check(moduleMapped(path), "the loaded module is found by its path");
    // Looked up by base name only. Nothing earlier in main loads pluginsdk.dll, so this passes
    // only if loading the module brought it into the process.
    check(GetModuleHandleW(L"pluginsdk.dll") != nullptr, "pluginsdk.dll came with it");
    checkRecord(module);
    // The entry checks run last on the loaded module and leave the handle empty before
    // FreeLibrary.
    checkEntryFunctions(module);
    check(FreeLibrary(module) != 0, "FreeLibrary succeeds");
    // Passes only if LoadLibrary's reference was the module's last one.
    check(!moduleMapped(path), "after FreeLibrary the module is no longer loaded");
}

void checkHostSeam(const std::string& path)
{
    const std::wstring wide = widen(path);
    check(std::string(ostrevin_host::Module::suffix()) == ".dll", "Module::suffix() is \".dll\"");
    {
        ostrevin_host::Module bad;
        std::string error;
        // Appending ".missing" to the real path gives a file name that should not exist; the error
        // text is printed inside the description.
        const bool opened = bad.open(path + ".missing", &error);
        check(!opened && !error.empty(), "Module::open of a missing file fails with a reason (" + error + ")");
    }
    ostrevin_host::Module module;
    std::string error;
    // checkWindowsLoader has already freed the module, so this fails if that unload did not
    // happen.
    check(!ostrevin_host::Module::isLoaded(path), "Module::isLoaded is false before open");
    const bool opened = module.open(path, &error);
    check(opened, "Module::open loads the module " + error);
    if (!module.isOpen()) return;
    check(ostrevin_host::Module::isLoaded(path), "Module::isLoaded is true while open");
    void* record = module.symbol("exports");
    // Compares the seam's lookup with GetProcAddress on the same module, found by its path.
    check(record && record == reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(wide.c_str()), "exports")),
          "Module::symbol(\"exports\") is what GetProcAddress gives");
    check(module.symbol("no_such_export") == nullptr, "Module::symbol of a missing name is null");
    int onTheStack = 0;
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(wide.c_str()));
    const Image image(reinterpret_cast<HMODULE>(const_cast<unsigned char*>(base)));
    // SizeOfImage spans the whole mapping from base, so end is one past the last byte. The cases
    // below test the start as inclusive and the end as exclusive.
    const unsigned char* end = base + image.nt->OptionalHeader.SizeOfImage;
    const struct {
        const void* address;
        bool inside;
        const char* what;
    } addresses[] = {
        {record, true, "the exports record"},
        {base, true, "the image's first byte"},
        {end - 1, true, "the image's last byte"},
        {end, false, "the byte after the image"},
        {base - 1, false, "the byte before the image"},
        {&onTheStack, false, "an address on the stack"},
        {reinterpret_cast<const void*>(&checkHostSeam), false, "code of this program"},
        {nullptr, false, "null"},
    };
    // Each case checks its expected answer, so a contains() that returned true for everything
    // fails the outside cases, and one that returned false for everything fails the inside ones.
    for (const auto& a : addresses)
        check(module.contains(a.address) == a.inside,
              std::string("Module::contains(") + a.what + ") is " + (a.inside ? "true" : "false"));
    module.close();
    check(!module.isOpen(), "Module::close closes it");
    // Passes only if close() released the seam's reference and the process held no other.
    check(!ostrevin_host::Module::isLoaded(path), "Module::isLoaded is false after close: the module unloaded");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: loader_check PATH\\TO\\Quorbel.dll\n");
        // Exit status 2 marks wrong usage, apart from status 1 for failed checks.
        return 2;
    }
    const std::string path = argv[1];
    std::printf("-- the Windows loader\n");
    checkWindowsLoader(widen(path));
    // GetFileVersionInfo reads the resource from the file, so this works after checkWindowsLoader
    // has freed the module.
    checkVersionResource(widen(path));
    std::printf("-- the host's loader seam\n");
    checkHostSeam(path);
    std::printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
