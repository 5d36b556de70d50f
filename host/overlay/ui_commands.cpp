/*
 * Adds the `ui` command forms and `screenshot` to the console, each acting on the overlay through
 * one shared UiContext. Each form reads its words, checks them, and calls an Overlay method,
 * reporting failures through the console with a "ui " prefix. addUiCommands also hooks the
 * overlay's afterFrame and panelFault to the console. It wraps the forms handler so that a line is
 * refused while a frame is being drawn. A line also fails when a panel fault was counted during
 * it.
 */
#include "ui_commands.h"

#include "console.h"
#include "overlay.h"
#include "panel.h"
#include "png_writer.h"
#include "numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {

namespace {

typedef std::vector<std::string> Words;

// Accepts only a whole decimal text from 0 to 100000: "12x", "", "-1" and anything that overflows
// long (errno set) are refused, so "ui frame 0" draws nothing.
bool parseCount(const std::string& text, long* value)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end || v < 0 || v > 100000) return false;
    *value = v;
    return true;
}

// A distance read as every number at this console is (no locale, no
// hexadecimal), of at most 100000 pixels either way.
bool parsePixels(const std::string& text, float* value)
{
    // Refuses infinities and NaN as well as distances beyond 100000, so "+1e9" is not a scroll
    // amount.
    const std::optional<float> v = parseFloat(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 100000) return false;
    *value = *v;
    return true;
}

// What the `ui` and `screenshot` commands act on.
struct UiContext {
    Console& console;
    Overlay& overlay;
    // The frame count when `ui open` opened the window: nothing is drawn
    // while it has not moved.
    long openedAt = -1;

    // Returns what console.error returns, which each form passes back as its own result.
    bool fail(const std::string& message) { return console.error("ui " + message); }
    // The last frame's text; right after `ui open` that frame is drawn first.
    const std::vector<std::string>& text()
    {
        // Right after `ui open` the frame count has not moved, so one frame is drawn here;
        // otherwise the text would not yet be the new window's.
        if (overlay.openPlugin() && overlay.frameCount() == openedAt) overlay.frame();
        return overlay.text();
    }
};

// The window's caption as the plugin gives it, or else the plugin's class
// or module name, in any case.
bool runOpen(UiContext& ui, const Words& w)
{
    std::string error;
    // The caption is tried first, and the class or module name only when no window has that
    // caption; openedAt lets text() know that no frame has been drawn since.
    if (!ui.overlay.open(w[2], &error)) {
        LoadedPlugin* plugin = ui.console.plugins().findByClassOrModule(w[2]);
        if (!plugin)
            return ui.fail("open: no loaded plugin has a settings window captioned '" + w[2] +
                           "', nor a plugin of that class or module name");
        if (!ui.overlay.open(*plugin, &error)) return ui.fail("open: " + error);
    }
    ui.openedAt = ui.overlay.frameCount();
    return true;
}

// The titles of the loaded plugins' settings windows.
Words settingsTitles(UiContext& ui, const std::string&)
{
    Words titles;
    for (const auto& p : ui.console.plugins().plugins()) {
        std::string caption, ignored;
        // A plugin whose title fails is left out of the completions, and its error is dropped.
        if (p->panel && panelTitle(*p, &caption, &ignored)) titles.push_back(caption);
    }
    return titles;
}

// The labels of the widgets that the last frame showed.
Words shownLabels(UiContext& ui, const std::string&)
{
    Words labels;
    for (const ShownWidget& widget : shownWidgets(ui.text())) labels.push_back(widget.label);
    return labels;
}

bool runClose(UiContext& ui, const Words&)
{
    ui.overlay.close();
    return true;
}

bool runFrame(UiContext& ui, const Words& w)
{
    long n = 1;
    if (w.size() == 3 && !parseCount(w[2], &n)) return ui.fail("frame: '" + w[2] + "' is no count of frames");
    // Stops early when the console is told to stop, so a large N does not hold up an ending
    // signal.
    for (long i = 0; i < n && !ui.console.stopping(); ++i) ui.overlay.frame();
    return true;
}

bool runClick(UiContext& ui, const Words& w)
{
    std::string error;
    if (!ui.overlay.click(w[2], &error)) return ui.fail("click: " + error);
    return true;
}

// The values are read as every number at this console is, and typed in
// their shortest form: a text that is no number never reaches the widget.
bool runSet(UiContext& ui, const Words& w)
{
    std::vector<std::string> values;
    // Every value is parsed before anything is typed, so one bad word leaves the widget untouched.
    for (std::size_t i = 3; i < w.size(); ++i) {
        const std::optional<float> number = parseFloat(w[i]);
        if (!number)
            return ui.fail("set: '" + w[i] + "' is not a number" + notANumberReason(w[i]) + "; nothing was typed");
        values.push_back(formatCompact(*number));
    }
    // One value serves a slider, drag or number input and three or four serve a colour edit; two
    // matches neither and is refused here.
    if (values.size() == 2) return ui.fail("set: a colour edit takes 3 or 4 numbers (R G B [A]), another widget one");
    std::string error;
    if (!ui.overlay.enterValue(w[2], values, &error)) return ui.fail("set: " + error);
    return true;
}

// A new line of a multi-line field is written "\n" in TEXT.
bool runType(UiContext& ui, const Words& w)
{
    std::vector<std::string> lines;
    std::size_t start = 0, at;
    // Splits on the two characters backslash and n: "a\nb" gives {"a", "b"}, a trailing "\n" gives
    // a final empty line, and a text without one gives a single line.
    while ((at = w[3].find("\\n", start)) != std::string::npos) {
        lines.push_back(w[3].substr(start, at - start));
        start = at + 2;
    }
    lines.push_back(w[3].substr(start));
    std::string error;
    if (!ui.overlay.typeInto(w[2], lines, &error)) return ui.fail("type: " + error);
    return true;
}

// "+N" and "-N" are pixels; anything else a label.
bool runScroll(UiContext& ui, const Words& w)
{
    std::string error;
    const std::string& what = w[2];
    // "-120" reads 120 from the rest of the word and scrolls by -120, which is up; a word without
    // a sign is a label.
    if (!what.empty() && (what[0] == '+' || what[0] == '-')) {
        float dy = 0;
        if (!parsePixels(what.substr(1), &dy)) return ui.fail("scroll: '" + what + "' is no number of pixels");
        if (!ui.overlay.scrollBy(what[0] == '-' ? -dy : dy, &error)) return ui.fail("scroll: " + error);
        return true;
    }
    ImRect r;
    // reach scrolls the widget into view; the rectangle it finds is not used here.
    if (!ui.overlay.reach(what, &r, &error)) return ui.fail("scroll: " + error);
    return true;
}

bool runDrag(UiContext& ui, const Words& w)
{
    float dx = 0;
    if (!parsePixels(w[3], &dx)) return ui.fail("drag: '" + w[3] + "' is no number of pixels");
    std::string error;
    if (!ui.overlay.drag(w[2], dx, &error)) return ui.fail("drag: " + error);
    return true;
}

bool runHover(UiContext& ui, const Words& w)
{
    std::string tooltip, error;
    // An empty tooltip prints as "tooltip: none", so the console always prints one line.
    if (!ui.overlay.hover(w[2], &tooltip, &error)) return ui.fail("hover: " + error);
    ui.console.out(tooltip.empty() ? "tooltip: none" : "tooltip: " + tooltip);
    return true;
}

bool runText(UiContext& ui, const Words&)
{
    if (!ui.overlay.openPlugin()) return ui.fail("text: no settings window is open ('ui open CAPTION' opens one)");
    for (const std::string& line : ui.text()) ui.console.out(line);
    return true;
}

bool runWhere(UiContext& ui, const Words& w)
{
    ImRect r;
    std::string error;
    if (!ui.overlay.locate(w[2], &r, &error)) return ui.fail("where: " + error);
    ui.console.out(describePlace(w[2], r));
    return true;
}

bool runMouse(UiContext& ui, const Words& w)
{
    ImVec2 at;
    if (!parsePixels(w[2], &at.x)) return ui.fail("mouse: '" + w[2] + "' is no number of pixels");
    if (!parsePixels(w[3], &at.y)) return ui.fail("mouse: '" + w[3] + "' is no number of pixels");
    // -1 leaves the button as it was; "down" presses it (1) and "up" releases it (0).
    int button = -1;
    if (w.size() == 5) {
        if (w[4] == "down") button = 1;
        else if (w[4] == "up") button = 0;
        else return ui.fail("mouse: '" + w[4] + "' is neither down nor up");
    }
    std::string error;
    if (!ui.overlay.mouseInWindow(at, button, &error)) return ui.fail("mouse: " + error);
    return true;
}

// One row for each `ui` form: its name, its arguments, its help text, its handler and its
// completer. The forms that take a LABEL complete from the last frame's labels.
const Console::FormTable<UiContext> kUi = {
    "ui",
    "drives the overlay's settings window with the mouse and keyboard",
    {
        {"open", "CAPTION",
         "opens the settings window captioned CAPTION (as settingsTitle() gives it),\n"
         "or the one of the plugin whose class or module name is CAPTION, in any case",
         runOpen, settingsTitles},
        {"close", "", "closes it", runClose, nullptr},
        {"frame", "[N]",
         "draws N frames (default 1), each a sixtieth of a second of the game clock,\n"
         "running the queued callables and the timers that fell due after each",
         runFrame, nullptr},
        {"click", "LABEL",
         "moves the mouse onto the widget with that label, presses and releases:\n"
         "a switch, radio button, button, selectable, collapsing header, tree node,\n"
         "tab, menu item, or an entry of a combo or a list box (\"Mode/countdowns\")",
         runClick, shownLabels},
        {"set", "LABEL VALUE [G] [B] [A]",
         "on a slider or a drag: Ctrl+click, types the number VALUE, presses Enter;\n"
         "on a number input: clicks its field, types VALUE, presses Enter;\n"
         "on a colour edit: R G B [A], each typed into its field (0 to 255)",
         runSet, shownLabels},
        {"type", "LABEL TEXT",
         "clicks the text field, selects its text, types TEXT over it, presses Enter\n"
         "(Ctrl+Enter in a multi-line field, where \\n in TEXT is Enter: a new line)",
         runType, shownLabels},
        {"drag", "LABEL DX", "drags a slider's grab, or a drag, DX pixels along", runDrag, shownLabels},
        {"hover", "LABEL", "rests the mouse on the widget and prints its tooltip's text", runHover, shownLabels},
        {"scroll", "WHERE",
         "scrolls the settings window: WHERE is a widget's label (scrolled into view)\n"
         "or +N / -N pixels (down / up); the forms that name a widget scroll to it themselves",
         runScroll, shownLabels},
        {"text", "", "what the window drew in the last frame, one line per row", runText, nullptr},
        {"where", "LABEL",
         "where the widget is now, in the display's pixels: its centre and size\n"
         "(ui mouse takes the settings window's own: less its corner, 16 16)",
         runWhere, shownLabels},
        {"mouse", "X Y [down|up]",
         "draws a frame with the mouse at X,Y in the settings window's own pixels\n"
         "(from its top-left corner), the button pressed, released or as it was",
         runMouse, nullptr},
    },
    Console::Refusal::NameUsage,
    {"A widget inside the panel's PushID scopes is named by its path: \"blue/Apply\".",
     "A path also goes through what opens: a combo (\"Mode/countdowns\"), a tree node",
     "(\"Tree/Leaf\"), a collapsing header, a tab (\"Tabs/Second/On second\"), or a",
     "button that opens a popup and the menus in it (\"Open popup/More choices/Deep item\"):",
     "each part is clicked in turn when the widget is not shown yet."},
};

// A line that a panel runs from its drawSettings (executeCommand) runs
// inside the frame: one that draws a frame, or feeds input, would start a
// frame inside it, which Dear ImGui cannot do.
bool refusedInFrame(UiContext& ui, const std::string& what)
{
    // drawing() is true while the overlay's frame runs, which is the only time a panel's
    // executeCommand line can arrive here.
    if (!ui.overlay.drawing()) return false;
    ui.console.error(refusalInFrame(what));
    return true;
}

bool runScreenshot(UiContext& ui, const Words& w)
{
    if (w.size() != 2) return ui.console.error("usage: screenshot FILE");
    if (refusedInFrame(ui, "screenshot")) return false;
    std::vector<unsigned char> rgba;
    std::string error;
    // The count is taken before capture draws its frame; a fault in that frame makes the line fail
    // even though the PNG is written.
    const long faults = ui.overlay.panelFaults();
    if (!ui.overlay.capture(&rgba, &error) || !writePng(w[1], ui.overlay.width(), ui.overlay.height(), rgba, &error))
        return ui.console.error("screenshot: " + error);
    // A panel's fault in the frame drawn fails the line.
    return ui.overlay.panelFaults() == faults;
}

Words completeScreenshot(UiContext&, const Words& before, const std::string& partial)
{
    // Only the first argument, FILE, completes, and it completes as a path.
    return before.size() == 1 ? Console::pathCompletions(partial) : Words();
}

const Console::Row<UiContext> kScreenshot[] = {
    {"screenshot", "screenshot FILE", "draws a frame of the overlay and writes it as a PNG", runScreenshot,
     completeScreenshot},
};

} // namespace

std::string refusalInFrame(const std::string& what)
{
    return what + " cannot run while a frame is drawn (a panel's drawSettings ran it); the settings window takes "
                  "input and draws only at the console's own lines";
}

std::string describePlace(const std::string& label, const ImRect& r)
{
    // The centre and size are truncated to whole pixels: a rectangle from (100, 50) to (300, 70)
    // gives "Apply: 200 60 (200x20)".
    const ImVec2 c = r.GetCenter();
    return label + ": " + std::to_string(int(c.x)) + " " + std::to_string(int(c.y)) + " (" +
           std::to_string(int(r.GetWidth())) + "x" + std::to_string(int(r.GetHeight())) + ")";
}

void addUiCommands(Console& console, Overlay& overlay)
{
    // Each frame's seconds of the game clock go to console.step, which runs the queued callables
    // and the timers that fell due.
    overlay.afterFrame = [&console](double seconds) { console.step(seconds); };
    overlay.panelFault = [&console](const std::string& message) { console.error(message); };
    // The context is owned through the console's keepAlive, so the reference held by the handlers
    // stays valid after this function returns. console and overlay are captured by reference and
    // must outlive the commands.
    auto kept = std::make_shared<UiContext>(UiContext{console, overlay});
    console.keepAlive(kept);
    UiContext& ui = *kept;
    // A line of `ui` fails when a panel's fault closed its window in one of
    // its frames, whatever else it did.
    const Console::Handler forms = console.formsHandler(kUi, ui);
    console.addForms(kUi,
                     [&ui, &overlay, forms](const Words& w) {
                         // The check comes before the forms handler, so a `ui` line from inside a
                         // frame does nothing else; the refusal names the form when one was given.
                         if (refusedInFrame(ui, w.size() > 1 ? "ui " + w[1] : std::string("ui"))) return false;
                         const long faults = overlay.panelFaults();
                         const bool ok = forms(w);
                         return ok && overlay.panelFaults() == faults;
                     },
                     Console::formsCompleter(kUi, ui));
    console.addCommands(kScreenshot, 1, ui);
}

} // namespace ostrevin_host
