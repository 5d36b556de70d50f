// The window's console window: the log of what ran and what it printed,
// and an input line with history (Up, Down) and completion (Tab), as at the
// prompt.
#pragma once

#include <imgui.h>

#include <deque>
#include <string>
#include <vector>

namespace ostrevin_host {

class Console;

class ConsoleWindow {
public:
    enum class Kind { Output, Error, Note, Input };
    struct Line {
        std::string text;
        Kind kind;
    };

    explicit ConsoleWindow(Console& console) : console_(console) {}

    /// Adds a line to the log (at most the last 2000 are kept), which
    /// scrolls to it.
    void add(const std::string& text, Kind kind);
    /// A line for the console to run after this frame, never inside it.
    void submit(const std::string& line) { pending.push_back(line); }
    /// Draws the window (bottom right, at first), inside a frame. A line
    /// entered in it is remembered in `history` and submitted.
    void draw(float displayWidth, float displayHeight);

    /// The lines submitted since they were last taken, to run.
    std::vector<std::string> pending;
    /// True when the input line was drawn in the last frame.
    bool shown = false;
    /// The lines entered, oldest first (the prompt's, read before).
    std::vector<std::string> history;

private:
    static int callback(ImGuiInputTextCallbackData* data);
    static void replace(ImGuiInputTextCallbackData* data, int from, int to, const std::string& text);
    void browse(ImGuiInputTextCallbackData* data);
    void complete(ImGuiInputTextCallbackData* data);

    Console& console_;
    std::deque<Line> lines_;
    char input_[1024] = {};
    bool scrollDown_ = false;
    int focusAsked_ = -10;  // the frame that last asked for the keyboard
    int historyPos_ = -1;   // -1: the line being typed, not one of the history
    std::string typed_;     // that line, while the history is shown
};

} // namespace ostrevin_host
