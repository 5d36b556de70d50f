/*
 * Shows the overlay in an SDL2 window with an OpenGL 2.1 context, and adds a console window drawn
 * in each frame. runWindow points the overlay's context at the SDL and OpenGL2 backends and gives
 * it a WindowRenderer. It also routes console output and the SDK log into the console window as
 * well as to their earlier sinks. The loop then waits for events and draws frames until the window
 * closes or the console stops. Afterwards every hook, backend and context is put back in the
 * reverse order.
 */
#include "sdl_window.h"

#include "console.h"
#include "gl_renderer.h"
#include "overlay.h"
#include "pluginsdk/sdk_state.h"

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <functional>

namespace ostrevin {

namespace {

// Pictures in window mode are the window's own frames, read back before
// they are shown.
class WindowRenderer : public PixelRenderer {
public:
    WindowRenderer(SDL_Window* window, SDL_GLContext gl) : window_(window), gl_(gl) {}
    // Makes the window's context current and starts the OpenGL2 backend's frame, both needed
    // before drawWithOpenGl can draw into this window.
    bool prepare(std::string* error) override
    {
        if (SDL_GL_MakeCurrent(window_, gl_) != 0) {
            *error = std::string("cannot make the window's OpenGL context current: ") + SDL_GetError();
            return false;
        }
        ImGui_ImplOpenGL2_NewFrame();
        return true;
    }
    bool draw(ImDrawData* data, int width, int height, std::vector<unsigned char>* rgba, std::string*) override
    {
        drawWithOpenGl(data, width, height, rgba);
        // The swap comes after the draw, so the frame that is shown is the same one that was read
        // into rgba.
        SDL_GL_SwapWindow(window_);
        return true;
    }

private:
    SDL_Window* window_;
    SDL_GLContext gl_;
};

// Lines shown in the console window and lines typed into it; typed lines wait in pending until the
// frame has ended.
struct ConsoleWindow {
    struct Line {
        std::string text;
        bool error;
    };
    std::deque<Line> lines;
    std::vector<std::string> pending;  // run after the frame, never inside it
    char input[512] = {};
    bool scrollDown = false;

    // Keeps at most the newest 1000 lines, dropping the oldest, and asks for a scroll to the
    // bottom in the next draw.
    void add(const std::string& text, bool error)
    {
        lines.push_back(Line{text, error});
        while (lines.size() > 1000) lines.pop_front();
        scrollDown = true;
    }

    // On 1280x720 the window is 420x260 at (844, 444), with 16 pixels to the right and bottom
    // edges; a display smaller than 452x292 shrinks it.
    void draw(float displayWidth, float displayHeight)
    {
        // Bottom right, over the orange end of the pitch.
        const ImVec2 size(std::min(420.0f, displayWidth - 32), std::min(260.0f, displayHeight - 32));
        ImGui::SetNextWindowPos(ImVec2(displayWidth - 16 - size.x, displayHeight - 16 - size.y), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
        ImGui::Begin("Console", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::BeginChild("##log", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()), true);
        for (const Line& l : lines) {
            if (l.error) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 110, 100, 255));
            ImGui::TextUnformatted(l.text.c_str());
            if (l.error) ImGui::PopStyleColor();
        }
        if (scrollDown) ImGui::SetScrollHereY(1.0f);
        scrollDown = false;
        ImGui::EndChild();
        // The input line keeps the keyboard whenever no other widget holds it.
        if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(0)) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(-1);
        // With EnterReturnsTrue this is true only on Enter; the typed line is copied into pending
        // and the buffer cleared for the next line.
        if (ImGui::InputText("##line", input, sizeof input, ImGuiInputTextFlags_EnterReturnsTrue)) {
            pending.push_back(input);
            input[0] = 0;
        }
        ImGui::End();
    }
};

} // namespace

bool runWindow(Overlay& overlay, Console& console, std::string* error)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("ostrevin-host", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          overlay.width(), overlay.height(), SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
        *error = std::string("cannot open an OpenGL window: ") + SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return false;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);

    // Saved so that whatever context was current before the window opened is made current again on
    // return.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(overlay.context());
    // Removing the renderer before the backends are initialised means no off-screen renderer still
    // holds the OpenGL backend.
    overlay.setRenderer(nullptr);  // an off-screen one would own the OpenGL backend
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL2_Init();
    overlay.installClipboard();
    overlay.platformIo = true;
    overlay.setRenderer(std::make_unique<WindowRenderer>(window, gl));

    // Everything the console and the plugins print shows in the console
    // window too.
    ConsoleWindow cw;
    // The lambdas below capture these copies and cw by reference, and all of them live until the
    // end of the function. The hooks are restored before that point, so no hook is left pointing
    // at them.
    auto out = console.out, err = console.err, note = console.note;
    auto logSink = sdk().logSink;
    console.out = [&](const std::string& line) { out(line); cw.add(line, false); };
    console.err = [&](const std::string& message) { err(message); cw.add("error: " + message, true); };
    console.note = [&](const std::string& message) { note(message); cw.add("note: " + message, false); };
    // When no earlier sink was set, a plugin's line goes to stdout, flushed at once, and to the
    // console window.
    sdk().logSink = [&](OwnerId owner, const std::string& line) {
        if (logSink) logSink(owner, line);
        else std::fputs((line + "\n").c_str(), stdout), std::fflush(stdout);
        cw.add(line, false);
    };
    overlay.extraWindows = [&] {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        cw.draw(size.x, size.y);
    };
    // Draws the overlay's frame straight to the window without reading pixels back, since rgba is
    // null.
    overlay.present = [&](ImDrawData* data) {
        SDL_GL_MakeCurrent(window, gl);
        const ImVec2 size = data->DisplaySize;
        drawWithOpenGl(data, int(size.x), int(size.y), nullptr);
        SDL_GL_SwapWindow(window);
    };

    bool running = true;
    while (running && !console.stopping()) {  // quit, or an ending signal
        SDL_Event event;
        // Sleeps until something happens, or a frame's time has passed.
        bool got = SDL_WaitEventTimeout(&event, 16) != 0;
        while (got) {
            // The overlay's context is made current again before each event and each frame, since
            // code run in between can make another context current.
            ImGui::SetCurrentContext(overlay.context());
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
            got = SDL_PollEvent(&event) != 0;
        }
        ImGui::SetCurrentContext(overlay.context());
        SDL_GL_MakeCurrent(window, gl);
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        overlay.frame();
        // Typed lines run only after overlay.frame() has returned. A line such as `ui frame`
        // starts frames of its own, which cannot begin inside one.
        std::vector<std::string> lines;
        lines.swap(cw.pending);
        for (const std::string& line : lines) {
            cw.add("> " + line, false);
            console.runLine(line);
        }
    }

    // Every hook is restored before the locals it captures go out of scope. The renderer is
    // dropped before the backends shut down, which is the reverse of the order used when opening.
    overlay.extraWindows = nullptr;
    overlay.present = nullptr;
    console.out = out;
    console.err = err;
    console.note = note;
    sdk().logSink = logSink;
    ImGui::SetCurrentContext(overlay.context());
    overlay.setRenderer(nullptr);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    overlay.installClipboard();
    overlay.platformIo = false;
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (previous) ImGui::SetCurrentContext(previous);
    return true;
}

} // namespace ostrevin
