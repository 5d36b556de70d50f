// The module as it is: opened by itself, its exports record read, getPlugin
// and deleteMe called directly, and closed.
#include "checks/check.h"
#include "exports.h"
#include "module_loader.h"

#include <ostrevin/plugin.h>

#include <cstdint>
#include <memory>

namespace ostrevin_host {
namespace validator {

namespace {

// The shape of what getPlugin's address points at: a shared handle to the plugin object, held in
// the module's own storage and read in place by instanceAt.
typedef std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin> Instance;

// The module opened by itself, its exports record read as the host reads
// it, and judged by the validator's stricter rules.
struct RawModule {
    Module module;
    ExportsReading exports;
    std::string why;  // why the record is not sound; "" when it is

    // Each test is reached only when all before it pass, so `why` names the first fault in this
    // fixed order. True only when `why` stays empty.
    bool open(const std::string& path)
    {
        std::string error;
        if (!module.open(path, &error)) {
            why = "the module does not load: " + error;
            return false;
        }
        // Kept even when a later test fails: notAPlugin asks for hasRecord after a failed open.
        exports = readExports(module);
        const ExportsReading& ex = exports;
        if (!ex.hasRecord) why = "no 'exports' symbol";
        else if (!ex.abiMatches()) why = "abiVersion " + std::to_string(ex.record.abiVersion);
        else if (!ex.paddingZero) why = "padding is not zero";
        else if (!ex.defaultKind) why = "pluginKind " + std::to_string(ex.record.pluginKind);
        else if (!ex.textsSound) why = "a text is missing or outside the module";
        else if (!ex.getPluginExported) why = "getPluginFn is not the exported getPlugin";
        else if (!ex.deleteMeExported) why = "deleteMeFn is not the exported deleteMe";
        else if (!ex.entriesInside) why = "getPlugin or deleteMe lies outside the module";
        return why.empty();
    }

    std::uintptr_t getPlugin() const { return exports.record.getPluginFn(); }
    // The shared handle at `address` (what getPlugin returned) when it lies
    // inside the module; nullptr when it does not, and is no handle of its.
    const Instance* instanceAt(std::uintptr_t address) const
    {
        // Only an address inside the module's mapping is taken as a handle; any other gives
        // nullptr, so that callers never read through it.
        return module.contains(reinterpret_cast<void*>(address)) ? reinterpret_cast<const Instance*>(address)
                                                                 : nullptr;
    }
    void deleteMe() const { exports.record.deleteMeFn(); }
};

} // namespace

// Empty when the record is sound, or when one exists though faulty; else the reason open gave,
// such as a module that does not load or has no 'exports' symbol.
std::string notAPlugin(const std::string& path)
{
    RawModule m;
    if (m.open(path) || m.exports.hasRecord) return std::string();
    return m.why;
}

CheckResult checkExports(const std::string& path, const ValidatorOptions&, const Progress& step)
{
    step("opening the module");
    RawModule m;
    if (!m.open(path)) return fail(m.why);
    return pass();
}

CheckResult checkGetPlugin(const std::string& path, const ValidatorOptions&, const Progress& step)
{
    RawModule m;
    step("opening the module");
    if (!m.open(path)) return fail("no sound exports record: " + m.why);
    step("getPlugin, first call");
    // Two calls in a row must give one address: the module hands out one handle, not a fresh one
    // each time.
    const std::uintptr_t a = m.getPlugin();
    step("getPlugin, second call");
    const std::uintptr_t b = m.getPlugin();
    const Instance* instance = m.instanceAt(a);
    // Read before the third call, so that a third call which puts a new object in the handle shows
    // as a different get().
    const void* object = instance ? instance->get() : nullptr;
    step("getPlugin, third call");
    m.getPlugin();
    std::string why;
    if (a != b) why = "two calls returned two addresses";
    else if (!instance || !*instance) why = "it handed out no object";
    else if (instance->get() != object) why = "a later call made a new object";
    else if (instance->use_count() != 1) why = "the module is not the only owner";
    // Called whatever `why` holds, so the module's object is released before the result is
    // returned.
    step("deleteMe");
    m.deleteMe();
    return why.empty() ? pass() : fail(why);
}

CheckResult checkDeleteMe(const std::string& path, const ValidatorOptions&, const Progress& step)
{
    RawModule m;
    step("opening the module");
    if (!m.open(path)) return fail("no sound exports record: " + m.why);
    step("deleteMe before any getPlugin");
    // Comes before any getPlugin, so an empty handle must survive deleteMe.
    m.deleteMe();
    step("getPlugin");
    const std::uintptr_t a = m.getPlugin();
    const Instance* instance = m.instanceAt(a);
    // The handle sits at a fixed place in the module, so after each later call it is read again
    // through the same pointer.
    if (!instance) return fail("getPlugin handed out no address inside the module");
    std::string why;
    step("deleteMe");
    m.deleteMe();
    if (*instance) why = "the shared handle is not empty after deleteMe";
    step("deleteMe again");
    m.deleteMe();
    if (why.empty() && *instance) why = "a second deleteMe filled the handle";
    if (why.empty()) {
        step("getPlugin after deleteMe");
        m.getPlugin();
        // The handle, emptied by deleteMe, must be filled again by the next getPlugin.
        if (!*instance) why = "getPlugin after deleteMe made no object";
        step("deleteMe twice more");
        m.deleteMe();
        m.deleteMe();
    }
    return why.empty() ? pass() : fail(why);
}

CheckResult checkModuleUnloads(const std::string& path, const ValidatorOptions&, const Progress& step)
{
    {
        RawModule m;
        step("opening the module");
        if (!m.open(path)) return fail("no sound exports record: " + m.why);
        step("getPlugin");
        m.getPlugin();
        step("deleteMe");
        m.deleteMe();
        step("closing the module");
    }
    return Module::isLoaded(path) ? fail("it stayed mapped after it was closed") : pass();
}

} // namespace validator
} // namespace ostrevin_host
