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
    /// in a window.
    std::function<void(double seconds)> afterFrame;
    std::function<void()> extraWindows;
    std::function<void(ImDrawData*)> present;
    /// True when a platform layer sets the display size and time of each
    /// frame itself (the window); otherwise the overlay's size and 60 Hz.
    bool platformIo = false;
    /// How many frames ran.
    long frameCount() const { return frames_; }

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

    /// The widget's rectangle in pixels (its frame, for a slider). A widget
    /// inside the panel's own PushID scopes is named "SCOPE/LABEL".
    bool locate(const std::string& label, ImRect* rect, std::string* error);
    bool click(const std::string& label, std::string* error);
    /// Ctrl+click on a slider, type `value`, Enter.
    bool enterValue(const std::string& label, const std::string& value, std::string* error);
    /// Drags a slider's grab `dx` pixels along.
    bool drag(const std::string& label, float dx, std::string* error);
    /// Rests the mouse on the widget; `tooltip` gets the tooltip's lines
    /// joined by "\n", or stays empty when it shows none.
    bool hover(const std::string& label, std::string* tooltip, std::string* error);
    /// One frame with the mouse at `at` in the settings window's own
    /// coordinates (from its top-left corner, title bar included), the
    /// button pressed (`button` 1), released (0) or left as it is (-1).
    bool mouseInWindow(ImVec2 at, int button, std::string* error);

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
    bool gesture(const std::string& label, ImRect* rect, std::string* error);
    void leave();

    PluginManager& plugins_;
    int width_, height_;
    ImFontAtlas* fonts_ = nullptr;
    std::unique_ptr<HeadlessContext> ui_;
    ImGuiContext* context_ = nullptr;
    int unloadListener_ = 0;
    ImGuiID located_ = 0;  // the id of the widget that locate() found last

    LoadedPlugin* open_ = nullptr;
    std::string title_;

    long frames_ = 0;
    long panelFaults_ = 0;
    std::vector<std::string> text_;
    bool tooltipShown_ = false;
    MatchViewDrawn matchView_;

    std::unique_ptr<PixelRenderer> renderer_;
    std::vector<unsigned char>* captureTo_ = nullptr;
    std::string captureError_;
};

} // namespace ostrevin_host
