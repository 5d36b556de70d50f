/*
 * Reads a plugin module's exports record defensively: each pointer it follows is first checked to
 * lie inside the module, the record is copied out, and each check's result is kept as a flag.
 * fault() then ranks those flags into the first reason loading must stop.
 */
#include "exports.h"

namespace ostrevin_host {

namespace {

// A text of the exports record: present, inside the module, and ending
// within a sane length.
bool readText(const Module& module, const char* text, std::string* out)
{
    if (!text || !module.contains(text)) return false;
    const std::size_t limit = 4096;
    std::size_t n = 0;
    // Each byte is checked to lie inside the module before it is read, so a text running off the
    // module's end fails instead of being read past it.
    while (n < limit && text[n] != '\0') {
        if (!module.contains(text + n)) return false;
        ++n;
    }
    // 4096 bytes with no terminator count as a text without an end.
    if (n == limit) return false;
    out->assign(text, n);
    return true;
}

} // namespace

ExportsReading::Fault ExportsReading::fault() const
{
    if (!hasRecord) return NoRecord;
    if (!abiMatches()) return OtherInterface;
    if (!textsSound) return BrokenText;
    if (!entriesInside) return EntryOutside;
    return Sound;
}

ExportsReading readExports(const Module& module)
{
    ExportsReading r;
    const auto* record = static_cast<const Ostrevin::ExportsRecord*>(module.symbol("exports"));
    if (!record || !module.contains(record)) return r;
    r.hasRecord = true;
    r.record = *record;
    const Ostrevin::ExportsRecord& ex = r.record;
    std::string sourcePath, className, title, version;
    r.textsSound = readText(module, ex.sourcePath, &sourcePath) && readText(module, ex.className, &className) &&
                   readText(module, ex.pluginTitle, &title) && readText(module, ex.versionText, &version) &&
                   !className.empty();
    if (r.textsSound) {
        r.sourcePath = sourcePath;
        r.className = className;
        r.title = title;
        r.version = version;
    }
    const void* getPlugin = reinterpret_cast<const void*>(ex.getPluginFn);
    const void* deleteMe = reinterpret_cast<const void*>(ex.deleteMeFn);
    r.entriesInside = module.contains(getPlugin) && module.contains(deleteMe);
    r.paddingZero = ex.padding0 == 0 && ex.padding1 == 0;
    r.defaultKind = ex.pluginKind == Ostrevin::PLUGINKIND_DEFAULT;
    const void* getPluginSymbol = module.symbol("getPlugin");
    const void* deleteMeSymbol = module.symbol("deleteMe");
    // A missing symbol fails these checks even when the record's pointer is null as well.
    r.getPluginExported = getPluginSymbol && getPlugin == getPluginSymbol;
    r.deleteMeExported = deleteMeSymbol && deleteMe == deleteMeSymbol;
    return r;
}

} // namespace ostrevin_host
