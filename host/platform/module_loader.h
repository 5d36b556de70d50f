// The one seam between the host and the platform's dynamic loader
// (dlopen on POSIX, LoadLibrary on Windows).
#pragma once

#include <string>
#include <utility>

namespace ostrevin_host {

class Module {
public:
    Module() = default;
    ~Module() { close(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& other) noexcept : native_(other.native_), path_(std::move(other.path_)) { other.native_ = nullptr; }
    Module& operator=(Module&& other) noexcept
    {
        if (this != &other) {
            close();
            native_ = other.native_;
            path_ = std::move(other.path_);
            other.native_ = nullptr;
        }
        return *this;
    }

    /// Loads the module at `path`; on failure returns false and says why.
    /// A path to something that is no file of data (a FIFO, a device, a
    /// socket, a folder) is refused at once, before the loader reads it.
    bool open(const std::string& path, std::string* error);
    /// Unloads it (the platform runs the module's teardown).
    void close();
    bool isOpen() const { return native_ != nullptr; }
    const std::string& path() const { return path_; }

    /// The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;
    /// True when `address` lies inside this module's image.
    bool contains(const void* address) const;

    /// True while a module of that path is still mapped in the process
    /// (after close(), a module that really unloaded is not).
    static bool isLoaded(const std::string& path);

    /// The platform's file name suffix of a module: ".so" or ".dll".
    static const char* suffix();

private:
    bool openNative(const std::string& path, std::string* error);

    void* native_ = nullptr;
    std::string path_;
};

} // namespace ostrevin_host
