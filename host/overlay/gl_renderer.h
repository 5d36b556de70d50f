// Drawing the overlay's frames with OpenGL through Dear ImGui's OpenGL 2
// backend: into a window's frame buffer, or off screen with Mesa through
// EGL, with no display at all. Built natively only.
#pragma once

#include "overlay.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {

/// Draws `data` into the current OpenGL context's frame buffer, with the
/// overlay's backdrop, and reads it back as RGBA, top row first (when `rgba`
/// is not null). The OpenGL 2 backend must be set up for the current
/// Dear ImGui context.
void drawWithOpenGl(ImDrawData* data, int width, int height, std::vector<unsigned char>* rgba);

/// A renderer that draws off screen, in a pbuffer of Mesa's surfaceless
/// EGL platform.
std::unique_ptr<PixelRenderer> makeOffscreenRenderer(int width, int height);

} // namespace ostrevin_host
