/*
 * Draws Dear ImGui frames with OpenGL and reads them back as RGBA pixels, either in a window's
 * context through drawWithOpenGl or off screen through OffscreenRenderer. The renderer starts EGL
 * on Mesa's surfaceless platform at its first prepare, makes one pbuffer of its fixed size and a
 * context, and sets up the OpenGL 2 backend once. Each frame then needs prepare before draw, and
 * both make the context current. Driver calls run inside a DriverAllocations so that a
 * leak-checking build does not count what the driver keeps.
 */
#include "gl_renderer.h"

#include <backends/imgui_impl_opengl2.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an AddressSanitizer build with this macro, Clang through __has_feature; leak checking
// comes with it.
#define OSTREVIN_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREVIN_LSAN 1
#endif
#endif
#ifdef OSTREVIN_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace ostrevin_host {

namespace {

// Mesa's drivers keep a few blocks for the life of the process, from
// libraries they load and unload themselves, so that no stack frame names a
// suppression could match. In a leak-checking build, what is allocated
// inside the driver's calls is not counted as a leak.
struct DriverAllocations {
#ifdef OSTREVIN_LSAN
    // Leak detection is off from construction to destruction, so one of these must live across the
    // driver calls. Outside leak-checking builds the type is empty.
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
#endif
};

} // namespace

void drawWithOpenGl(ImDrawData* data, int width, int height, std::vector<unsigned char>* rgba)
{
    // The clear colour is the backdrop behind the overlay's windows.
    glViewport(0, 0, width, height);
    glClearColor(0.09f, 0.10f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(data);
    // Waits until drawing is done, both before the pixels are read and before returning when none
    // are wanted.
    glFinish();
    if (!rgba) return;
    // OpenGL hands over the bottom row first; the rows land here and are flipped into rgba.
    std::vector<unsigned char> bottomUp(std::size_t(width) * std::size_t(height) * 4);
    // Rows are packed with no padding, so each row is exactly width × 4 bytes, as the copy below
    // assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    rgba->resize(bottomUp.size());
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba->data() + row * std::size_t(y), bottomUp.data() + row * std::size_t(height - 1 - y), row);
    // Nothing of the picture is see-through.
    for (std::size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
}

namespace {

class OffscreenRenderer : public PixelRenderer {
public:
    OffscreenRenderer(int width, int height) : width_(width), height_(height) {}

    ~OffscreenRenderer() override
    {
        [[maybe_unused]] DriverAllocations driver;
        // The backend is shut down only in its own context, and is left alone when that context
        // cannot be made current.
        if (backend_ && makeCurrent()) ImGui_ImplOpenGL2_Shutdown();
        if (display_ != EGL_NO_DISPLAY) {
            // Unbinds everything before the context and the surface are destroyed.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
            // The display stays initialised: EGL displays live as long as
            // the process, and its driver stays loaded with it.
        }
    }

    bool prepare(std::string* error) override
    {
        [[maybe_unused]] DriverAllocations driver;
        // The first prepare starts EGL. A start that fails at the display leaves display_ unset,
        // so the next prepare tries again. A failure at a later step of start leaves it set, and
        // the next prepare fails at makeCurrent instead.
        if (display_ == EGL_NO_DISPLAY && !start(error)) return false;
        if (!makeCurrent()) {
            *error = "cannot make the off-screen OpenGL context current";
            return false;
        }
        if (!backend_) {
            // Initialised once, after the context is current.
            if (!ImGui_ImplOpenGL2_Init()) {
                *error = "Dear ImGui's OpenGL backend did not start";
                return false;
            }
            backend_ = true;
        }
        ImGui_ImplOpenGL2_NewFrame();  // makes the font texture the first time
        return true;
    }

    bool draw(ImDrawData* data, int width, int height, std::vector<unsigned char>* rgba, std::string* error) override
    {
        // The pbuffer was made at the constructor's size, so a frame of any other size is refused
        // rather than drawn into it.
        if (width != width_ || height != height_) {
            *error = "the frame is not of the off-screen buffer's size";
            return false;
        }
        if (!makeCurrent()) {
            *error = "cannot make the off-screen OpenGL context current";
            return false;
        }
        // Only the driver calls are wrapped; the checks above need none.
        [[maybe_unused]] DriverAllocations driver;
        drawWithOpenGl(data, width, height, rgba);
        return true;
    }

private:
    bool makeCurrent() { return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE; }

    bool start(std::string* error)
    {
        // The extension function is looked up at run time; without it display_ stays
        // EGL_NO_DISPLAY and start fails.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay) display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
            // Reset so that a failed eglInitialize also counts as not started.
            display_ = EGL_NO_DISPLAY;
            *error = "Mesa's surfaceless EGL platform is not available";
            return false;
        }
        // A pbuffer-capable configuration with 8 bits for each of red, green, blue and alpha, for
        // desktop OpenGL, matching the RGBA that is read back.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE,        8,
                                        EGL_GREEN_SIZE,   8,               EGL_BLUE_SIZE,       8,
                                        EGL_ALPHA_SIZE,   8,               EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        // One matching configuration is enough. eglBindAPI picks desktop OpenGL rather than OpenGL
        // ES for the context made next.
        if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1 ||
            !eglBindAPI(EGL_OPENGL_API)) {
            *error = "EGL has no OpenGL configuration for an off-screen buffer";
            return false;
        }
        const EGLint surfaceAttribs[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, surfaceAttribs);
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
        // Whichever of the two was made stays in its member for the destructor to destroy.
        if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT) {
            *error = "cannot make an off-screen OpenGL buffer of " + std::to_string(width_) + "x" +
                     std::to_string(height_);
            return false;
        }
        return true;
    }

    int width_, height_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    // True once the OpenGL 2 backend is initialised, so the destructor shuts it down only then.
    bool backend_ = false;
};

} // namespace

std::unique_ptr<PixelRenderer> makeOffscreenRenderer(int width, int height)
{
    // No EGL call happens here; the first prepare makes the context.
    return std::make_unique<OffscreenRenderer>(width, height);
}

} // namespace ostrevin_host
