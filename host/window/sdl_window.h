// `ostrevin-host --window`: the overlay in a real window (SDL2 with
// OpenGL), with a console window of its own (the log lines and an input
// line for the console language) and a Plugins window. Built natively only.
#pragma once

#include <imgui.h>

#include <SDL.h>

#include <deque>
#include <string>
#include <vector>

namespace ostrevin_host {

class Host;
class Overlay;

/// Hands SDL's input events to Dear ImGui without losing any. Dear ImGui
/// reads keys and mouse buttons as states, once a frame, so a press and its
/// release that both come between two frames would cancel out, and a key
/// pressed after a typed character would act before it. So each frame takes
/// the events in order up to the first one that would undo or reorder what
/// the frame already holds (a second change of one key or button, a second
/// editing key, a character after an editing key, a modifier or the mouse
/// moving after a press); that event and the ones after it wait for the
/// next frame.
class InputQueue {
public:
    void push(const SDL_Event& event) { events_.push_back(event); }
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    /// Hands one frame's events to the current Dear ImGui context. With
    /// `waitForFocus` (no widget has the keyboard, and the console's input
    /// line is about to take it), keys but modifiers, typed text and mouse
    /// presses wait, with everything behind them.
    void feed(bool waitForFocus);
    /// Puts the mouse where the events left it, and its buttons; called
    /// after the platform layer's NewFrame, and after gestures of the `ui`
    /// commands moved Dear ImGui's mouse.
    void applyMouse() const;
    /// True while a mouse button is held down.
    bool mouseDown() const { return buttons_[0] || buttons_[1] || buttons_[2]; }

private:
    std::deque<SDL_Event> events_;
    ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
    bool buttons_[3] = {false, false, false};
};

/// Opens the window, runs each of `scripts` and then each of `lines` in it
/// on `host`'s console (its console window shows them with what they
/// print, and what the plugins log), and shows the overlay until the window
/// is closed. `ok` turns false when a line failed.
/// False, with a reason and nothing run, when no window can be opened (no
/// display, or no OpenGL). The console window's history (Up, Down) starts
/// from the file `historyPath` (as the prompt keeps it; "" for none) and is
/// written back to it when the window closes.
bool runWindow(Overlay& overlay, Host& host, const std::vector<std::string>& scripts,
               const std::vector<std::string>& lines, const std::string& historyPath, bool* ok,
               std::string* error);

} // namespace ostrevin_host
