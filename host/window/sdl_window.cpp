#include "sdl_window.h"

#include "host.h"
#include "history_file.h"
#include "language.h"
#include "gl_renderer.h"
#include "overlay.h"
#include "console_window.h"
#include "plugins_window.h"
#include "ui_commands.h"

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <functional>
#include <memory>

namespace ostrevin_host {

// ------------------------------------------------------------ input

namespace {

bool isModifier(SDL_Scancode code)
{
    return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI;
}

// A key that edits or moves in a text field (Enter, Backspace, the arrows,
// Tab, Ctrl+A ...), as against one that only types its character.
bool isEditingKey(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode sym = key.keysym.sym;
    const bool printable = (sym >= 32 && sym < 127) || (sym >= 160 && !(sym & SDLK_SCANCODE_MASK));
    return !printable || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
}

int buttonIndex(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

} // namespace

void InputQueue::feed(bool waitForFocus)
{
    ImGuiIO& io = ImGui::GetIO();
    std::bitset<512> keysChanged;
    bool buttonsChanged[3] = {false, false, false};
    bool anyButton = false;   // a button went down or up in this frame
    bool editingKey = false;  // an editing key went down in this frame
    while (!events_.empty()) {
        SDL_Event& e = events_.front();
        switch (e.type) {
        case SDL_MOUSEMOTION:
            // Dear ImGui sees one place per frame: a press is where it was.
            if (anyButton) return;
            mouse_ = ImVec2(float(e.motion.x), float(e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int b = buttonIndex(e.button.button);
            if (b < 0) break;
            if (buttonsChanged[b] || editingKey) return;
            if (waitForFocus && e.type == SDL_MOUSEBUTTONDOWN) return;
            if (anyButton && (float(e.button.x) != mouse_.x || float(e.button.y) != mouse_.y)) return;
            mouse_ = ImVec2(float(e.button.x), float(e.button.y));
            buttons_[b] = e.type == SDL_MOUSEBUTTONDOWN;
            buttonsChanged[b] = anyButton = true;
            break;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.x > 0) io.MouseWheelH += 1;
            if (e.wheel.x < 0) io.MouseWheelH -= 1;
            if (e.wheel.y > 0) io.MouseWheel += 1;
            if (e.wheel.y < 0) io.MouseWheel -= 1;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode code = e.key.keysym.scancode;
            if (code < 0 || std::size_t(code) >= keysChanged.size()) break;
            if (keysChanged[code]) return;
            const bool down = e.type == SDL_KEYDOWN;
            if (isModifier(code)) {
                // The keys and clicks of this frame keep the modifiers they came with.
                if (editingKey || anyButton) return;
                if (e.key.repeat) break;
            } else {
                // Keys after a click go to where the click leaves the keyboard.
                if (waitForFocus || anyButton) return;
                if (down && isEditingKey(e.key) && editingKey) return;
                if (e.key.repeat && io.KeysDown[code]) {
                    // A repeat, or a release and a press so close together
                    // that SDL took them for one (it drops the release):
                    // Dear ImGui sees a release, and the press again in the
                    // next frame, so that it acts on every one.
                    io.KeysDown[code] = false;
                    keysChanged[code] = true;
                    e.key.repeat = 0;
                    continue;
                }
                if (down && isEditingKey(e.key)) editingKey = true;
            }
            io.KeysDown[code] = down;
            // The modifiers as they were at this key, not as they are now.
            const Uint16 mod = e.key.keysym.mod;
            io.KeyCtrl = (mod & KMOD_CTRL) != 0;
            io.KeyShift = (mod & KMOD_SHIFT) != 0;
            io.KeyAlt = (mod & KMOD_ALT) != 0;
            io.KeySuper = (mod & KMOD_GUI) != 0;
            keysChanged[code] = true;
            break;
        }
        case SDL_TEXTINPUT:
            // A text field takes the frame's characters before its keys.
            if (waitForFocus || editingKey || anyButton) return;
            io.AddInputCharactersUTF8(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                if (anyButton) return;
                mouse_ = ImVec2(-FLT_MAX, -FLT_MAX);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                io.AddFocusEvent(true);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Dear ImGui lets go of every key; so do the buttons.
                io.AddFocusEvent(false);
                buttons_[0] = buttons_[1] = buttons_[2] = false;
            }
            break;
        default:
            break;
        }
        events_.pop_front();
    }
}

void InputQueue::applyMouse() const
{
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_;
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = buttons_[b];
}

// ------------------------------------------------------------ the window

namespace {

// Pictures in window mode are the window's own frames, read back before
// they are shown.
class WindowRenderer : public PixelRenderer {
public:
    WindowRenderer(SDL_Window* window, SDL_GLContext gl) : window_(window), gl_(gl) {}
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
        SDL_GL_SwapWindow(window_);
        return true;
    }

private:
    SDL_Window* window_;
    SDL_GLContext gl_;
};

// SDL falls back to video drivers that show nothing (offscreen, dummy)
// when there is no display; a window nobody can see is no window. So,
// unless SDL_VIDEODRIVER names a driver, only the display's own are tried.
bool openVideo(std::string* error)
{
    // SIGINT and SIGTERM stay the host's (signals.h): SDL's handlers would
    // only queue a quit event, which a hung plugin call never lets the
    // window read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        *error = std::string("cannot open a window with SDL_VIDEODRIVER=") + chosen + ": " + SDL_GetError();
        return false;
    }
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    std::vector<std::pair<std::string, std::string>> drivers;  // driver, display
    if (x11 && *x11) drivers.emplace_back("x11", x11);
    if (wayland && *wayland) drivers.emplace_back("wayland", wayland);
    if (drivers.empty()) {
        *error = "cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    std::string why;
    for (const auto& [driver, display] : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        why += (why.empty() ? "on the display '" : "', nor on '") + display + "' (" + SDL_GetError() + ")";
    }
    *error = "cannot open a window " + why;
    return false;
}

// SDL's video, the window and its OpenGL context; all closed again when it
// goes, SDL's video too.
class Video {
public:
    Video() = default;
    ~Video()
    {
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    /// Opens a window of `width` x `height` pixels with an OpenGL 2.1
    /// context, current and synchronised with the display; false, with the
    /// reason, when there is no display or no OpenGL.
    bool open(int width, int height, std::string* error)
    {
        if (!openVideo(error)) return false;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window = SDL_CreateWindow("ostrevin-host", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        gl = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!gl) {
            *error = std::string("cannot open an OpenGL window: ") + SDL_GetError();
            return false;
        }
        makeCurrent();
        SDL_GL_SetSwapInterval(1);
        return true;
    }
    void makeCurrent() const { SDL_GL_MakeCurrent(window, gl); }

    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
};

// Dear ImGui's SDL and OpenGL backends, which live in the overlay's
// context, and the overlay's frames shown in the window, for as long as it
// lives.
class Backends {
public:
    Backends(Overlay& overlay, const Video& video) : overlay_(overlay)
    {
        ContextScope scope(overlay.context());
        overlay.setRenderer(nullptr);  // an off-screen one would own the OpenGL backend
        ImGui_ImplSDL2_InitForOpenGL(video.window, video.gl);
        ImGui_ImplOpenGL2_Init();
        overlay.installClipboard();
        overlay.platformIo = true;
        overlay.setRenderer(std::make_unique<WindowRenderer>(video.window, video.gl));
        overlay.present = [&video](ImDrawData* data) {
            video.makeCurrent();
            const ImVec2 size = data->DisplaySize;
            drawWithOpenGl(data, int(size.x), int(size.y), nullptr);
            SDL_GL_SwapWindow(video.window);
        };
    }
    ~Backends()
    {
        overlay_.present = nullptr;
        ContextScope scope(overlay_.context());
        overlay_.setRenderer(nullptr);
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        overlay_.installClipboard();
        overlay_.platformIo = false;
    }
    Backends(const Backends&) = delete;
    Backends& operator=(const Backends&) = delete;

private:
    Overlay& overlay_;
};

// What the host says, said as before and shown in the console window too,
// escaped there as on the terminal: a control character or a byte that is
// no UTF-8 is shown as its escape, not handed to Dear ImGui's text.
Host::Sinks alsoShownIn(ConsoleWindow& cw, const Host::Sinks& before)
{
    using Kind = ConsoleWindow::Kind;
    Host::Sinks s = before;
    s.out = [out = before.out, &cw](const std::string& line) {
        out(line);
        cw.add(escapeText(line), Kind::Output);
    };
    s.err = [err = before.err, &cw](const std::string& message) {
        err(message);
        cw.add("error: " + escapeText(message), Kind::Error);
    };
    s.note = [note = before.note, &cw](const std::string& message) {
        note(message);
        cw.add("note: " + escapeText(message), Kind::Note);
    };
    s.log = [log = before.log, &cw](OwnerId owner, const std::string& line) {
        if (log) {
            log(owner, line);
        } else {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
        // Exact on standard output; in the window, shown escaped.
        cw.add(escapeText(line), Kind::Output);
    };
    return s;
}

// `window where`: the Plugins window's buttons, for those who drive the
// window from outside (as `ui where` finds the settings window's). The
// command stays after the window closes, and says so.
struct WindowCommands {
    Console& console;
    Overlay& overlay;
    PluginsWindow* alive;  // the Plugins window while it is open, nullptr after
};

bool runWindowWhere(WindowCommands& window, const std::vector<std::string>& w)
{
    if (!window.alive) return window.console.error("window: the window is closed");
    if (window.overlay.drawing())
        return window.console.error("window where cannot run while a frame is drawn (a panel's drawSettings ran it)");
    window.overlay.frame();  // the window lays out what the last line changed
    ImRect r;
    if (!window.alive->where(w[2], &r))
        return window.console.error("window where: the Plugins window has no button '" + w[2] + "'");
    window.console.out(describePlace(w[2], r));
    return true;
}

const Console::FormTable<WindowCommands> kWindow = {
    "window", "where a button of the window's Plugins window is, in pixels (--window)", {
        {"where", "LABEL", nullptr, runWindowWhere, nullptr},
    }};

// The window's own windows over the overlay, the console window and the
// Plugins window, with the `window` command. For as long as it lives,
// everything the console and the plugins print, and the lines of scripts
// as they run, show in the console window too.
class Panels {
public:
    Panels(Host& host, Overlay& overlay, const std::string& historyPath)
        : consoleWindow(host.console), pluginsWindow(host.console, overlay), host_(host), overlay_(overlay),
          sinks_(host, alsoShownIn(consoleWindow, host.sinks())), scriptLine_(host.console.scriptLine),
          window_(std::make_shared<WindowCommands>(WindowCommands{host.console, overlay, &pluginsWindow}))
    {
        // The prompt's, kept between runs; one that is no file is refused at
        // once, never waited on.
        const std::string refused = historyRefusal(historyPath);
        if (!refused.empty())
            host.console.error("the history is not kept: cannot read " + historyPath + ": " + refused);
        else
            consoleWindow.history = readHistory(historyPath);
        pluginsWindow.run = [this](const std::string& line) { consoleWindow.submit(line); };
        // A script's lines show as they run, one '>' deeper than the exec.
        host.console.scriptLine = [this](const std::string& line, std::size_t depth) {
            if (scriptLine_) scriptLine_(line, depth);
            consoleWindow.add(std::string(depth + 1, '>') + " " + line, ConsoleWindow::Kind::Input);
        };
        overlay.extraWindows = [this] {
            const ImVec2 size = ImGui::GetIO().DisplaySize;
            pluginsWindow.draw(size.x, size.y);
            consoleWindow.draw(size.x, size.y);
        };
        host.console.keepAlive(window_);
        host.console.addForms(kWindow, *window_);
    }
    ~Panels()
    {
        window_->alive = nullptr;
        overlay_.extraWindows = nullptr;
        host_.console.scriptLine = scriptLine_;
    }
    Panels(const Panels&) = delete;
    Panels& operator=(const Panels&) = delete;

    ConsoleWindow consoleWindow;
    PluginsWindow pluginsWindow;

private:
    Host& host_;
    Overlay& overlay_;
    Host::SinkScope sinks_;
    std::function<void(const std::string&, std::size_t)> scriptLine_;  // the hook there was
    std::shared_ptr<WindowCommands> window_;
};

// Waits for SDL's events until something happens, or a frame's time has
// passed (not while input waits for its frame), and queues them for Dear
// ImGui. True when the window is to close.
bool takeEvents(InputQueue* input)
{
    bool close = false;
    SDL_Event event;
    bool got = input->empty() ? SDL_WaitEventTimeout(&event, 16) != 0 : SDL_PollEvent(&event) != 0;
    while (got) {
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            close = true;
        else
            input->push(event);
        got = SDL_PollEvent(&event) != 0;
    }
    return close;
}

// Frames until the window closes (its close button, or quit, exit or an
// ending signal) and its input is all handed over. After the first frame
// the scripts and -c lines run; after each, the lines typed in the console
// window or handed over by the Plugins window.
void runFrames(const Video& video, Overlay& overlay, Console& console, ConsoleWindow& cw,
               const std::vector<std::string>& scripts, const std::vector<std::string>& lines, bool* ok)
{
    // A line shows in the log, in a frame of its own, before it runs (a
    // log scrolls to its end in the frame after the one that grew it).
    auto showFirst = [&](const std::string& what) {
        cw.add("> " + what, ConsoleWindow::Kind::Input);
        overlay.frame();
    };

    // A panel's fault in any frame (one of a line's, or the window's own)
    // is a failure in the exit status, as a failed line is.
    const long faults = overlay.panelFaults();
    InputQueue input;
    bool started = false;
    bool closing = false;
    bool waitForFocus = true;  // until the console's input line has the keyboard
    int heldFrames = 0;
    while (!closing || !input.empty()) {
        if (takeEvents(&input)) closing = true;
        if (console.stopping()) closing = true;
        // The input and the backends act on the current context; the lines
        // of the last frame ran plugin code, which may have left another
        // one current.
        ContextScope scope(overlay.context());
        // A console input line that cannot get the keyboard in half a
        // second holds keys back no longer.
        input.feed(waitForFocus && heldFrames < 30);
        video.makeCurrent();
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        input.applyMouse();
        overlay.frame();
        // No widget has the keyboard now, so the input line takes it in the
        // next frame or the one after: keys wait for it.
        waitForFocus = cw.shown && overlay.context()->ActiveId == 0 && !input.mouseDown();
        heldFrames = waitForFocus ? heldFrames + 1 : 0;

        if (!started) {
            // The scripts and -c lines, once the window shows.
            started = true;
            *ok = console.runScriptsAndLines(scripts, lines, showFirst) && *ok;
        }
        std::vector<std::string> typed;
        typed.swap(cw.pending);
        *ok = console.runScriptsAndLines({}, typed, showFirst) && *ok;
    }
    if (overlay.panelFaults() != faults) *ok = false;
}

} // namespace

bool runWindow(Overlay& overlay, Host& host, const std::vector<std::string>& scripts,
               const std::vector<std::string>& lines, const std::string& historyPath, bool* ok,
               std::string* error)
{
    Video video;
    if (!video.open(overlay.width(), overlay.height(), error)) return false;
    // The window draws in the overlay's context; the context current before
    // is current again when it closes.
    ContextScope current(overlay.context());
    Backends backends(overlay, video);
    Panels panels(host, overlay, historyPath);

    runFrames(video, overlay, host.console, panels.consoleWindow, scripts, lines, ok);

    std::string historyError;
    if (!writeHistory(historyPath, panels.consoleWindow.history, &historyError)) {
        host.console.error("the history is not kept: " + historyError);
        *ok = false;
    }
    return true;
}

} // namespace ostrevin_host
