#include "module_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace ostrevin_host {

bool Module::openNative(const std::string& path, std::string* error)
{
    // RTLD_LOCAL: a plugin's symbols are its own; RTLD_NOW: a module with a
    // missing symbol is refused at once rather than failing mid-match.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : ("cannot load " + path);
        }
        return false;
    }
    native_ = handle;
    path_ = path;
    return true;
}

void Module::close()
{
    if (native_) {
        dlclose(native_);
        native_ = nullptr;
    }
}

void* Module::symbol(const char* name) const
{
    if (!native_) return nullptr;
    dlerror();
    return dlsym(native_, name);
}

bool Module::contains(const void* address) const
{
    if (!native_ || !address) return false;
    struct link_map* map = nullptr;
    if (dlinfo(native_, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fbase) return false;
    // A shared object is linked at address 0, so its load bias is the base
    // of its image; an address inside it reports that same base.
    return info.dli_fbase == reinterpret_cast<void*>(map->l_addr);
}

bool Module::isLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);  // RTLD_NOLOAD took a reference of its own
    return true;
}

const char* Module::suffix()
{
    return ".so";
}

} // namespace ostrevin_host
