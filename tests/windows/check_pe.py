#!/usr/bin/python3
"""Reads the Windows artefacts with pefile, a PE reader of its own, and
checks what a host's loader and a player's machine rely on:

  Quorbel.dll        PE32+ x86-64 DLL; exports exactly `exports` (data),
                     `getPlugin`, `deleteMe` and the members of
                     Ostrevin::Plugin::OstrevinPlugin; imports pluginsdk.dll and
                     system DLLs only, and from pluginsdk.dll nothing but
                     members of the wrapper classes (nothing of the plugin
                     interface); version resource VERSION; at most 1 MiB,
                     without debug information, which lies beside it in
                     Quorbel.dll.debug, named with its CRC in the DLL's
                     .gnu_debuglink section, as debuggers look for it.
  pluginsdk.dll      PE32+ x86-64 DLL importing system DLLs only.
  ostrevin-host.exe  PE32+ x86-64 program importing pluginsdk.dll and system
                     DLLs only.

  check_pe.py --plugin Quorbel.dll --sdk pluginsdk.dll --host ostrevin-host.exe \
              --version VERSION

VERSION is the project's, "major.minor.patch.build", as the build gives it.

Prints one line per check; exit status 0 when all passed, 1 otherwise.
"""
import argparse
import os
import re
import sys
import zlib

import pefile

# The three C exports, and the members of the exported base class under the
# names the Itanium C++ ABI (which MinGW's g++ follows) gives them.
PLUGIN_C_EXPORTS = {"exports", "getPlugin", "deleteMe"}
BASE = "N8Ostrevin6Plugin14OstrevinPlugin"
PLUGIN_CLASS_EXPORTS = {
    f"_Z{BASE}C1Ev", f"_Z{BASE}C2Ev",            # default constructor
    f"_Z{BASE}C1ERKS1_", f"_Z{BASE}C2ERKS1_",    # copy constructor
    f"_Z{BASE}C1EOS1_", f"_Z{BASE}C2EOS1_",      # move constructor
    f"_Z{BASE}D1Ev", f"_Z{BASE}D2Ev",            # destructor
    f"_Z{BASE}aSERKS1_", f"_Z{BASE}aSEOS1_",     # copy and move assignment
    f"_Z{BASE}6onLoadEv", f"_Z{BASE}8onUnloadEv",
    f"_ZTV{BASE}E",                               # virtual table
    f"_ZTI{BASE}E",                               # type information
}
PLUGIN_EXPORTS = PLUGIN_C_EXPORTS | PLUGIN_CLASS_EXPORTS

# DLLs that every Windows has. The MinGW runtime's own DLLs are not among
# them: they must be linked in.
SYSTEM_DLL = re.compile(
    r"^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|version|"
    r"ws2_32|ntdll|bcrypt|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$",
    re.IGNORECASE)
RUNTIME_DLL = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread|libssp|libgomp)", re.IGNORECASE)

FILE_STRINGS = {
    "InternalName": "Quorbel.dll",
    "OriginalFilename": "Quorbel.dll",
}

failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1


def load(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"],
    ])
    return pe


def check_format(pe, name, dll):
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
          f"{name}: machine is x86-64 (0x{pe.FILE_HEADER.Machine:04x})")
    check(pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS,
          f"{name}: PE32+ (optional header magic 0x{pe.OPTIONAL_HEADER.Magic:x})")
    is_dll = bool(pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])
    check(is_dll == dll, f"{name}: {'a DLL' if dll else 'a program, not a DLL'}")


def imports(pe):
    return [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]


def check_imports(pe, name, needed):
    dlls = imports(pe)
    print(f"     {name} imports: {', '.join(dlls)}")
    for dll in needed:
        check(any(d.lower() == dll.lower() for d in dlls), f"{name}: imports {dll}")
    allowed = {d.lower() for d in needed}
    for dll in dlls:
        if RUNTIME_DLL.match(dll):
            check(False, f"{name}: imports the compiler's runtime DLL {dll}; it must be linked in")
        elif dll.lower() not in allowed and not SYSTEM_DLL.match(dll):
            check(False, f"{name}: imports {dll}, which is not a system DLL")
    check(all(d.lower() in allowed or SYSTEM_DLL.match(d) for d in dlls),
          f"{name}: imports nothing beside {', '.join(needed) or 'system DLLs'}"
          + (" and system DLLs" if needed else ""))


def section_of(pe, rva):
    for section in pe.sections:
        if section.VirtualAddress <= rva < section.VirtualAddress + max(section.Misc_VirtualSize, section.SizeOfRawData):
            return section
    return None


def check_plugin_exports(pe, name):
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    check(directory is not None, f"{name}: has an export table")
    if directory is None:
        return
    symbols = directory.symbols
    names = [s.name.decode() if s.name else f"#{s.ordinal}" for s in symbols]
    check(all(s.name for s in symbols), f"{name}: every export has a name (none by ordinal only)")
    check(len(names) == len(set(names)), f"{name}: no export name twice")
    extra = sorted(set(names) - PLUGIN_EXPORTS)
    missing = sorted(PLUGIN_EXPORTS - set(names))
    check(not extra, f"{name}: exports nothing but the three C names and the base class"
          + (f"; also exports: {', '.join(extra)}" if extra else ""))
    check(not missing, f"{name}: exports every one of them"
          + (f"; missing: {', '.join(missing)}" if missing else ""))
    check(directory.struct.Name and pe.get_string_at_rva(directory.struct.Name) == b"Quorbel.dll",
          f"{name}: the export table names the module Quorbel.dll")

    # Where each C export lies: `exports` in data, the two functions in code.
    execute = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
    by_name = {s.name.decode(): s for s in symbols if s.name}
    for export, code in (("exports", False), ("getPlugin", True), ("deleteMe", True)):
        symbol = by_name.get(export)
        if symbol is None:
            continue
        check(symbol.forwarder is None, f"{name}: {export} is defined in the module, not forwarded")
        section = section_of(pe, symbol.address)
        is_code = bool(section and section.Characteristics & execute)
        where = section.Name.rstrip(b"\0").decode() if section else "no section"
        check(section is not None and is_code == code,
              f"{name}: {export} lies in {'code' if code else 'data'} ({where})")
    record = by_name.get("exports")
    if record is not None:
        size = 64
        data = pe.get_data(record.address, size)
        check(len(data) == size, f"{name}: the exports record's 64 bytes are in the file")
        # The two function addresses at 48 and 56, as the image is linked
        # (relocated by the loader like any absolute address).
        base = pe.OPTIONAL_HEADER.ImageBase
        for offset, function in ((48, "getPlugin"), (56, "deleteMe")):
            target = int.from_bytes(data[offset:offset + 8], "little")
            symbol = by_name.get(function)
            check(symbol is not None and target == base + symbol.address,
                  f"{name}: offset {offset} of the record holds the address of {function}")
        check(int.from_bytes(data[0:4], "little") == 95, f"{name}: the record's abiVersion is 95")


def check_no_exports(pe, name):
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    names = [s.name.decode() for s in directory.symbols if s.name] if directory else []
    check(not names, f"{name}: exports nothing" + (f"; exports: {', '.join(names[:10])}" if names else ""))


def check_sdk_exports(pe, name):
    """pluginsdk.dll exports its wrapper classes; nothing of the C++ runtime."""
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    names = [s.name.decode() for s in directory.symbols if s.name] if directory else []
    check(bool(names), f"{name}: exports the SDK ({len(names)} names)")
    foreign = [n for n in names if not re.search(r"Ostrevin|Wrapper|ostrevin", n)]
    check(not foreign, f"{name}: exports only the SDK's own names"
          + (f"; also: {', '.join(foreign[:10])}" if foreign else ""))


def version_strings(pe):
    found = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []) or []:
                for key, value in table.entries.items():
                    found[key.decode()] = value.decode()
    return found


# The classes whose members the plugin may take from pluginsdk.dll.
WRAPPERS = ("CVarManagerWrapper", "CVarWrapper", "GameWrapper", "ServerWrapper", "GameEventWrapper",
            "ArrayWrapper", "PriWrapper", "CarWrapper", "RBActorWrapper", "ActorWrapper")
WRAPPER_MEMBER = re.compile(r"^_Z(N|T[IVS]N?)(K)?(\d+)(" + "|".join(WRAPPERS) + r")")


def check_sdk_imports(pe, name):
    """What the plugin takes from pluginsdk.dll: wrapper classes only."""
    names = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        if entry.dll.decode().lower() == "pluginsdk.dll":
            names += [i.name.decode() if i.name else f"#{i.ordinal}" for i in entry.imports]
    check(bool(names), f"{name}: imports {len(names)} names from pluginsdk.dll")
    # A wrapper class's member, its virtual table or type information, or a
    # function template member of ArrayWrapper<PriWrapper>.
    def is_wrapper(n):
        m = WRAPPER_MEMBER.match(n)
        return bool(m) and int(m.group(3)) == len(m.group(4))
    foreign = [n for n in names if not is_wrapper(n)]
    check(not foreign, f"{name}: imports from pluginsdk.dll only members of the wrapper classes"
          + (f"; also: {', '.join(foreign)}" if foreign else ""))
    interface = [n for n in names if "Ostrevin6Plugin" in n]
    check(not interface, f"{name}: imports nothing of Ostrevin::Plugin (OstrevinPlugin, PluginSettingsWindow)"
          + (f"; imports: {', '.join(interface)}" if interface else ""))


MAX_PLUGIN_SIZE = 1 << 20


def section_names(pe, contents):
    """The sections' names; a long one is kept as "/N", an offset into the
    string table after the COFF symbols."""
    table = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
    names = []
    for sec in pe.sections:
        raw = sec.Name.rstrip(b"\0")
        if raw.startswith(b"/") and raw[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
            start = table + int(raw[1:])
            raw = contents[start:contents.index(b"\0", start)]
        names.append((raw.decode(errors="replace"), sec))
    return names


def check_release_file(pe, path, name):
    """Small, without debug information; that lies in NAME.debug beside it."""
    size = os.path.getsize(path)
    check(size <= MAX_PLUGIN_SIZE, f"{name}: {size} bytes, at most {MAX_PLUGIN_SIZE} (1 MiB)")
    with open(path, "rb") as f:
        names = section_names(pe, f.read())
    debug = [n for n, _ in names if n.startswith((".debug", ".zdebug"))]
    check(not debug, f"{name}: carries no debug information" + (f"; sections: {', '.join(debug)}" if debug else ""))
    check(pe.FILE_HEADER.NumberOfSymbols == 0, f"{name}: carries no COFF symbols")
    check(pe.FILE_HEADER.TimeDateStamp == 0, f"{name}: no build time in the PE header (reproducible)")
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    check(directory is not None and directory.struct.TimeDateStamp == 0,
          f"{name}: no build time in the export directory (reproducible)")
    link = [sec for n, sec in names if n == ".gnu_debuglink"]
    check(len(link) == 1, f"{name}: has a .gnu_debuglink section")
    if not link:
        return
    data = link[0].get_data()[:link[0].Misc_VirtualSize or link[0].SizeOfRawData]
    file_name = data.split(b"\0", 1)[0].decode()
    offset = (len(file_name) + 1 + 3) & ~3
    crc = int.from_bytes(data[offset:offset + 4], "little")
    debug_path = os.path.join(os.path.dirname(path), file_name)
    check(file_name == name + ".debug", f"{name}: its debug link names {file_name!r}")
    check(os.path.isfile(debug_path), f"{name}: {file_name} lies beside it")
    if not os.path.isfile(debug_path):
        return
    with open(debug_path, "rb") as f:
        contents = f.read()
    check(zlib.crc32(contents) & 0xFFFFFFFF == crc, f"{name}: the CRC in its debug link is {file_name}'s")
    debug_names = {n for n, _ in section_names(pefile.PE(debug_path, fast_load=True), contents)}
    check(".debug_info" in debug_names and ".debug_line" in debug_names,
          f"{name}: {file_name} holds the DWARF debug information")


def check_version(pe, name, text):
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = version_strings(pe)
    check(bool(strings), f"{name}: has a version resource with strings")
    numbers = tuple(int(number) for number in text.split("."))
    expected_strings = {"FileVersion": text, "ProductVersion": text, **FILE_STRINGS}
    for key, expected in expected_strings.items():
        got = strings.get(key)
        check(got == expected, f"{name}: {key} = {got!r}, expected {expected!r}")
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if fixed:
        fixed = fixed[0]
        version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
        product = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                   fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
        check(version == numbers, f"{name}: fixed file version {version}, expected {numbers}")
        check(product == numbers, f"{name}: fixed product version {product}, expected {numbers}")
    else:
        check(False, f"{name}: has fixed version information")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="Quorbel.dll")
    parser.add_argument("--sdk", required=True, help="pluginsdk.dll")
    parser.add_argument("--host", required=True, help="ostrevin-host.exe")
    parser.add_argument("--version", required=True, help="the version the plugin's resource must say")
    args = parser.parse_args()

    plugin = load(args.plugin)
    check_format(plugin, "Quorbel.dll", dll=True)
    check_plugin_exports(plugin, "Quorbel.dll")
    check_imports(plugin, "Quorbel.dll", ["pluginsdk.dll"])
    check_sdk_imports(plugin, "Quorbel.dll")
    check_version(plugin, "Quorbel.dll", args.version)
    check_release_file(plugin, args.plugin, "Quorbel.dll")

    sdk = load(args.sdk)
    check_format(sdk, "pluginsdk.dll", dll=True)
    check_sdk_exports(sdk, "pluginsdk.dll")
    check_imports(sdk, "pluginsdk.dll", [])

    host = load(args.host)
    check_format(host, "ostrevin-host.exe", dll=False)
    check_no_exports(host, "ostrevin-host.exe")
    check_imports(host, "ostrevin-host.exe", ["pluginsdk.dll"])

    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
