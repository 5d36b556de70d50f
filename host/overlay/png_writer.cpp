#include "png_writer.h"

#include "atomic_file.h"

#ifndef OSTREVIN_NO_PNG
#include <stb_image_write.h>  // built in Debian's libstb, which Dear ImGui links
#endif

namespace ostrevin_host {

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string* error)
{
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
        *error = "no picture to write";
        return false;
    }
#ifdef OSTREVIN_NO_PNG
    (void)path;
    *error = "this build of the host writes no PNG files";
    return false;
#else
    // Made in memory, then written whole: a full disk leaves no cut picture.
    std::string png;
    auto append = [](void* to, void* data, int size) {
        static_cast<std::string*>(to)->append(static_cast<const char*>(data), std::size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) {
        *error = "cannot make a PNG of the picture";
        return false;
    }
    return writeFileAtomically(path, png, error);
#endif
}

} // namespace ostrevin_host
