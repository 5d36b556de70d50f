// PNG files of RGBA pixels.
#pragma once

#include <string>
#include <vector>

namespace ostrevin_host {

/// Writes `rgba` (top row first, 4 bytes a pixel) as a PNG file, whole or
/// not at all (writeFileAtomically); false, with the reason, on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string* error);

} // namespace ostrevin_host
