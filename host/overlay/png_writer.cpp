#include "png_writer.h"

#ifndef OSTREVIN_NO_PNG
#include <stb_image_write.h>  // built in Debian's libstb, which Dear ImGui links
#endif

namespace ostrevin {

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string* error)
{
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
        *error = "no picture to write";
        return false;
    }
#ifdef OSTREVIN_NO_PNG
    *error = "this build of the host writes no PNG files";
    return false;
#else
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
#endif
}

} // namespace ostrevin
