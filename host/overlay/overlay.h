// The host's overlay: its own Dear ImGui context and font atlas, the frames
// it runs, the settings window of one plugin, and the match view beside it.
//
// Everything here is headless: input is handed to Dear ImGui as a player's
// mouse and keyboard would hand it, and what the settings window drew comes
// back as text through Dear ImGui's logging. Putting frames on a screen or
// into pixels is the job of a PixelRenderer (OpenGL, built natively only).
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "imgui_context.h"
#include "match_view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace ostrevin_host {

class PluginManager;
struct LoadedPlugin;

/// Turns a frame's draw data into pixels.
class PixelRenderer {
public:
    virtual ~PixelRenderer() = default;
    /// Gets ready to draw frames of the current Dear ImGui context (its
    /// font texture included); called before the frame to be drawn.
    virtual bool prepare(std::string* error) = 0;
    /// Draws `data` and hands back its pixels as RGBA, top row first.
    virtual bool draw(ImDrawData* data, int width, int height, std::vector<unsigned char>* rgba,
                      std::string* error) = 0;
};

/// Calls the plugin's drawSettings as the host calls plugin code (marked
/// as running, its locale kept); "" when it returned, else what it threw.
/// The throw is caught here and handed back, not reported through the
/// SDK's errorSink: the caller reports it once, as the panel's fault
/// (Overlay::panelFault: "CLASS's panel threw: MESSAGE; ...").
std::string drawPanel(const LoadedPlugin& plugin);

class Overlay {
public:
    Overlay(PluginManager& plugins, int width, int height);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    ImGuiContext* context() const { return context_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // ---- the settings window

    /// Opens the settings window of the plugin whose settingsTitle() is
    /// `title`; false, with a reason, when no loaded plugin has that title.
    bool open(const std::string& title, std::string* error);
    /// Opens the settings window of `plugin`; false, with a reason, when
    /// it has none.
    bool open(LoadedPlugin& plugin, std::string* error);
    void close();
    /// The plugin whose window is open, or nullptr.
    LoadedPlugin* openPlugin() const { return open_; }
    const std::string& openTitle() const { return title_; }
    /// Where the settings window stands, in pixels (valid after a frame).
    ImGuiWindow* settingsWindow() const;

    // ---- frames

    /// Runs one frame: the match view, the settings window (binding the
    /// plugin to this context before each of its frames, so that a panel
    /// that set another context, or none, finds this one again),
    /// `extraWindows`; then hands the frame to `present`, and runs
    /// `afterFrame` with the game time the frame stands for (the host's
    /// game side: the Execute queue and the game clock's step).
    ///
    /// A panel that leaves Dear ImGui otherwise than it found it (a stack
    /// pushed or popped too many, a window begun or ended, the context
    /// changed) or throws is repaired after, its settings window closed,
    /// and `panelFault` told what it did: "Greeter's panel left 1 tree
    /// node open; its settings window is closed".
    void frame();
    std::function<void(const std::string& message)> panelFault;
    /// How many of the frames had a panel's fault.
    long panelFaults() const { return panelFaults_; }
    /// Runs after each frame with the frame's time in seconds: Dear ImGui's
    /// DeltaTime of it, a sixtieth of a second headless, the wall clock's
    /// in a window. Not for the frames the overlay draws only to find a
    /// widget (to settle a window, probe for a label, scroll to it): only the
    /// player's own frames (those of `ui frame`, a mouse move, a press, a
    /// key) are steps of the game.
    std::function<void(double seconds)> afterFrame;
    std::function<void()> extraWindows;
    std::function<void(ImDrawData*)> present;
    /// True when a platform layer sets the display size and time of each
    /// frame itself (the window); otherwise the overlay's size and 60 Hz.
    bool platformIo = false;
    /// How many frames ran.
    long frameCount() const { return frames_; }
    /// True while a frame is being drawn (between Dear ImGui's NewFrame and
    /// Render), the panel's drawSettings and what it runs included: no other
    /// frame may start then, nor input go in.
    bool drawing() const { return drawing_; }

    // ---- what the player does (takes effect in the next frame)

    void mouseMove(ImVec2 pos);
    void mouseButton(bool down);
    void key(ImGuiKey key, bool down);
    void ctrl(bool down);
    void typeText(const std::string& text);
    /// Where the mouse goes when it leaves the settings window alone.
    ImVec2 restingPlace() const;

    // ---- what came back from the last frame

    /// The settings window's text, one line per row of widgets, as Dear
    /// ImGui logged it: "[x] Label", "{ 2.5 } Label", "[ Label ]". When a
    /// tooltip was shown, its text follows its widget's and ends the log.
    const std::vector<std::string>& text() const { return text_; }
    /// True when the last frame showed a tooltip in the settings window.
    bool tooltipShown() const { return tooltipShown_; }
    const std::vector<CarMark>& cars() const { return matchView_.cars; }
    /// What the match view drew in the last frame.
    const MatchViewDrawn& matchView() const { return matchView_; }

    // ---- the player's gestures, each over several frames; false with a
    // reason when the open window has no widget with that label

    /// Where the widget stands now, in pixels (its frame, for a slider),
    /// without scrolling or opening anything. Looked for in the settings
    /// window, then in its child windows (a list box, a multi-line field),
    /// then in the popups open over it (a combo's list, a menu), the newest
    /// first. A widget inside the panel's own PushID scopes (a tree node's
    /// among them) is named "SCOPE/LABEL"; in a child window or a popup a
    /// widget is found by its label alone too ("Mode/countdowns" finds
    /// "countdowns" in the open list of the combo "Mode"). A number input
    /// is found by its label (its text field), a colour edit by its label
    /// too (its first field).
    bool locate(const std::string& label, ImRect* rect, std::string* error);
    /// Brings the widget within the mouse's reach: what locate() finds, or
    /// else, for a path "A/B", A reached and clicked first (a combo, a tree
    /// node, a collapsing header, a tab, a button that opens a popup, a
    /// menu), then B looked for again (by its label alone in the settings
    /// window too). A widget of the settings window out of its view is
    /// scrolled to the window's top, or as far as the window scrolls.
    bool reach(const std::string& label, ImRect* rect, std::string* error);
    bool click(const std::string& label, std::string* error);
    /// Ctrl+click on a slider or a drag, type `value`, Enter; on a number
    /// input, a click on its field (which selects its text), the value
    /// typed, Enter. On a colour edit `values` holds 3 or 4 numbers, each
    /// typed into its field (R, G, B, A) as on a drag.
    bool enterValue(const std::string& label, const std::vector<std::string>& values, std::string* error);
    /// Clicks the text field, selects its text (Ctrl+A), types `text` and
    /// presses Enter (Ctrl+Enter on a multi-line field, where Enter starts a
    /// new line: `lines` are typed there one after the other, Enter between
    /// them; a single-line field takes exactly one).
    bool typeInto(const std::string& label, const std::vector<std::string>& lines, std::string* error);
    /// Drags a slider's grab `dx` pixels along, or a drag's frame.
    bool drag(const std::string& label, float dx, std::string* error);
    /// Rests the mouse on the widget; `tooltip` gets the tooltip's own
    /// lines joined by "\n" (not its widget's), or stays empty when it
    /// shows none.
    bool hover(const std::string& label, std::string* tooltip, std::string* error);
    /// One frame with the mouse at `at` in the settings window's own
    /// coordinates (from its top-left corner, title bar included), the
    /// button pressed (`button` 1), released (0) or left as it is (-1).
    bool mouseInWindow(ImVec2 at, int button, std::string* error);
    /// Scrolls the settings window `dy` pixels down (up when negative), as
    /// far as it scrolls, and draws a frame.
    bool scrollBy(float dy, std::string* error);

    // ---- pictures

    /// Made when the first picture is asked for; without one (a build
    /// without OpenGL) there are no pictures.
    std::function<std::unique_ptr<PixelRenderer>()> makeRenderer;
    /// Runs a frame and hands back its pixels (RGBA, top row first).
    bool capture(std::vector<unsigned char>* rgba, std::string* error);
    /// Replaces the renderer (the one before is released in this context).
    void setRenderer(std::unique_ptr<PixelRenderer> renderer);
    /// Takes Dear ImGui's clipboard back, which the settings window's text
    /// comes through (after a platform layer installed its own).
    void installClipboard();

private:
    void drawFrame();
    void drawSettingsWindow();
    void drawMatchView();
    bool requireOpen(std::string* error) const;
    void pluginUnloading(LoadedPlugin& plugin);
    // A widget found: the window it is drawn in, its id, its rectangle.
    struct Found {
        ImGuiWindow* window = nullptr;
        ImGuiID id = 0;
        ImRect rect;
    };
    bool settle(std::string* error);
    bool probe(ImGuiWindow* window, ImGuiID id, Found* found);
    bool find(const std::string& label, bool leafAlone, Found* found);
    bool findIn(ImGuiWindow* window, const std::string& label, bool leafAlone, Found* found);
    std::vector<ImGuiWindow*> searchedWindows() const;
    bool reachFound(const std::string& label, Found* found, std::string* error);
    void bringIntoView(Found* found);
    bool gesture(const std::string& label, Found* found, std::string* error);
    void press();
    void pressKey(ImGuiKey key, bool withCtrl = false);
    bool typeValue(const std::string& label, const std::string& value, std::string* error);
    void leave();

    PluginManager& plugins_;
    int width_, height_;
    ImFontAtlas* fonts_ = nullptr;
    std::unique_ptr<HeadlessContext> ui_;
    ImGuiContext* context_ = nullptr;
    int unloadListener_ = 0;

    LoadedPlugin* open_ = nullptr;
    std::string title_;

    long frames_ = 0;
    bool drawing_ = false;
    // While above 0, the frames drawn are the host's own looking for a
    // widget (settling, probing, scrolling to it): no steps of the game.
    int looking_ = 0;
    struct Looking {
        explicit Looking(Overlay& overlay) : overlay_(overlay) { ++overlay_.looking_; }
        ~Looking() { --overlay_.looking_; }
        Looking(const Looking&) = delete;
        Looking& operator=(const Looking&) = delete;
        Overlay& overlay_;
    };
    long panelFaults_ = 0;
    std::vector<std::string> text_;
    bool tooltipShown_ = false;
    MatchViewDrawn matchView_;

    std::unique_ptr<PixelRenderer> renderer_;
    std::vector<unsigned char>* captureTo_ = nullptr;
    std::string captureError_;
};

} // namespace ostrevin_host
