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

const char* const kForms =
    "ui open CAPTION | close | frame [N] | click LABEL | set LABEL VALUE | drag LABEL DX | hover LABEL | text"
    " | where LABEL | mouse X Y [down|up]";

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
    const std::optional<float> v = parseFloat(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 100000) return false;
    *value = *v;
    return true;
}

// The labels in the settings window's text: "[x] LABEL", "{ VALUE } LABEL",
// "[ LABEL ]". Dear ImGui before 1.80 logs a widget's parts on lines of
// their own and undecorated ("[x]", "LABEL"; "VALUE", "LABEL"; "LABEL"), so
// there every row but a check mark, a number or a separator may be one.
std::vector<std::string> shownLabels(const std::vector<std::string>& text)
{
    std::vector<std::string> labels;
#if IMGUI_VERSION_NUM < 18000
    for (const std::string& line : text) {
        const bool number = !line.empty() && parseFloat(line.substr(0, line.find(',')));
        const bool separator = !line.empty() && line.find_first_not_of('-') == std::string::npos;
        if (!line.empty() && line != "[x]" && line != "[ ]" && !number && !separator) labels.push_back(line);
    }
    return labels;
#endif
    for (const std::string& line : text) {
        if (line.size() > 4 && (line.compare(0, 4, "[x] ") == 0 || line.compare(0, 4, "[ ] ") == 0)) {
            labels.push_back(line.substr(4));
        } else if (line.size() > 4 && line.compare(0, 2, "[ ") == 0 && line.compare(line.size() - 2, 2, " ]") == 0) {
            labels.push_back(line.substr(2, line.size() - 4));
        } else if (line.compare(0, 2, "{ ") == 0) {
            const std::size_t close = line.find(" } ");
            if (close != std::string::npos) labels.push_back(line.substr(close + 3));
        }
    }
    return labels;
}

// The titles of the loaded plugins' settings windows.
std::vector<std::string> settingsTitles(Console& console)
{
    std::vector<std::string> titles;
    for (const auto& p : console.plugins().plugins()) {
        std::string caption, ignored;
        if (p->panel && panelTitle(*p, &caption, &ignored)) titles.push_back(caption);
    }
    return titles;
}

} // namespace

void addUiCommands(Console& console, Overlay& overlay)
{
    overlay.afterFrame = [&console] { console.runQueue(); };
    overlay.panelFault = [&console](const std::string& message) { console.error(message); };
    // The frame count when `ui open` opened the window: nothing is drawn
    // while it has not moved.
    auto openedAt = std::make_shared<long>(-1);

    // A line of `ui` fails when a panel's fault closed its window in one of
    // its frames, whatever else it did.
    auto ui = [&console, &overlay, openedAt](const std::vector<std::string>& w) {
        const std::string sub = w.size() > 1 ? w[1] : "";
        auto fail = [&console](const std::string& message) {
            console.error("ui " + message);
            return false;
        };
        std::string error;
        if (sub == "open" && w.size() == 3) {
            // The window's caption as the plugin gives it, or else the
            // plugin's class or module name, in any case.
            if (!overlay.open(w[2], &error)) {
                LoadedPlugin* plugin = console.plugins().findByClassOrModule(w[2]);
                if (!plugin)
                    return fail("open: no loaded plugin has a settings window captioned '" + w[2] +
                                "', nor a plugin of that class or module name");
                if (!overlay.open(*plugin, &error)) return fail("open: " + error);
            }
            *openedAt = overlay.frameCount();
            return true;
        }
        if (sub == "close" && w.size() == 2) {
            overlay.close();
            return true;
        }
        if (sub == "frame" && w.size() <= 3) {
            long n = 1;
            if (w.size() == 3 && !parseCount(w[2], &n)) return fail("frame: '" + w[2] + "' is no count of frames");
            for (long i = 0; i < n && !console.stopping(); ++i) overlay.frame();
            return true;
        }
        if (sub == "click" && w.size() == 3) {
            if (!overlay.click(w[2], &error)) return fail("click: " + error);
            return true;
        }
        if (sub == "set" && w.size() == 4) {
            // The value is read as every number at this console is, and
            // typed in its shortest form: a text that is no number never
            // reaches the widget.
            const std::optional<float> number = parseFloat(w[3]);
            if (!number)
                return fail("set: '" + w[3] + "' is not a number" + notANumberReason(w[3]) +
                            "; nothing was typed");
            if (!overlay.enterValue(w[2], formatCompact(*number), &error)) return fail("set: " + error);
            return true;
        }
        if (sub == "drag" && w.size() == 4) {
            float dx = 0;
            if (!parsePixels(w[3], &dx)) return fail("drag: '" + w[3] + "' is no number of pixels");
            if (!overlay.drag(w[2], dx, &error)) return fail("drag: " + error);
            return true;
        }
        if (sub == "hover" && w.size() == 3) {
            std::string tooltip;
            if (!overlay.hover(w[2], &tooltip, &error)) return fail("hover: " + error);
            console.out(tooltip.empty() ? "tooltip: none" : "tooltip: " + tooltip);
            return true;
        }
        if (sub == "text" && w.size() == 2) {
            if (!overlay.openPlugin()) return fail("text: no settings window is open ('ui open CAPTION' opens one)");
            // Right after `ui open` nothing is drawn yet: draw it first.
            if (overlay.frameCount() == *openedAt) overlay.frame();
            for (const std::string& line : overlay.text()) console.out(line);
            return true;
        }
        if (sub == "where" && w.size() == 3) {
            ImRect r;
            if (!overlay.locate(w[2], &r, &error)) return fail("where: " + error);
            const ImVec2 c = r.GetCenter();
            console.out(w[2] + ": " + std::to_string(int(c.x)) + " " + std::to_string(int(c.y)) + " (" +
                        std::to_string(int(r.GetWidth())) + "x" + std::to_string(int(r.GetHeight())) + ")");
            return true;
        }
        if (sub == "mouse" && (w.size() == 4 || w.size() == 5)) {
            ImVec2 at;
            if (!parsePixels(w[2], &at.x)) return fail("mouse: '" + w[2] + "' is no number of pixels");
            if (!parsePixels(w[3], &at.y)) return fail("mouse: '" + w[3] + "' is no number of pixels");
            int button = -1;
            if (w.size() == 5) {
                if (w[4] == "down") button = 1;
                else if (w[4] == "up") button = 0;
                else return fail("mouse: '" + w[4] + "' is neither down nor up");
            }
            if (!overlay.mouseInWindow(at, button, &error)) return fail("mouse: " + error);
            return true;
        }
        return fail(std::string("needs one of its forms; usage: ") + kForms);
    };
    console.addCommand(
        "ui", kForms, "drives the overlay's settings window with the mouse and keyboard",
        [&overlay, ui](const std::vector<std::string>& w) {
            const long faults = overlay.panelFaults();
            const bool ok = ui(w);
            return ok && overlay.panelFaults() == faults;
        },
        [&console, &overlay, openedAt](const std::vector<std::string>& before, const std::string&) {
            if (before.size() == 1)
                return std::vector<std::string>{"open", "close", "frame", "click", "set", "drag", "hover", "text", "where",
                                                "mouse"};
            const std::string& sub = before[1];
            if (before.size() == 2 && sub == "open") return settingsTitles(console);
            if (before.size() == 2 && (sub == "click" || sub == "set" || sub == "drag" || sub == "hover" || sub == "where"))
            {
                // The labels are those of the last frame: right after `ui
                // open` that frame is drawn first.
                if (overlay.openPlugin() && overlay.frameCount() == *openedAt) overlay.frame();
                return shownLabels(overlay.text());
            }
            return std::vector<std::string>();
        });

    console.addDetails("ui", {
        "ui open CAPTION    opens the settings window captioned CAPTION (as settingsTitle() gives it),",
        "                   or the one of the plugin whose class or module name is CAPTION, in any case",
        "ui close           closes it",
        "ui frame [N]       draws N frames (default 1), running the queued callables after each",
        "ui click LABEL     moves the mouse onto the widget with that label, presses and releases",
        "ui set LABEL VALUE on a slider: Ctrl+click, types the number VALUE, presses Enter",
        "ui drag LABEL DX   drags a slider's grab DX pixels along",
        "ui hover LABEL     rests the mouse on the widget and prints its tooltip",
        "ui text            what the window drew in the last frame, one line per row",
        "ui where LABEL     where the widget is, in pixels: its centre and size",
        "ui mouse X Y [down|up]",
        "                   draws a frame with the mouse at X,Y in the settings window's own pixels",
        "                   (from its top-left corner), the button pressed, released or as it was",
        "A widget inside the panel's PushID scopes is named by its path: \"blue/Apply\".",
    });

    console.addCommand("screenshot", "screenshot FILE", "draws a frame of the overlay and writes it as a PNG",
                       [&console, &overlay](const std::vector<std::string>& w) {
                           if (w.size() != 2) {
                               console.error("usage: screenshot FILE");
                               return false;
                           }
                           std::vector<unsigned char> rgba;
                           std::string error;
                           const long faults = overlay.panelFaults();
                           if (!overlay.capture(&rgba, &error) ||
                               !writePng(w[1], overlay.width(), overlay.height(), rgba, &error)) {
                               console.error("screenshot: " + error);
                               return false;
                           }
                           // A panel's fault in the frame drawn fails the line.
                           return overlay.panelFaults() == faults;
                       },
                       [](const std::vector<std::string>& before, const std::string& partial) {
                           return before.size() == 1 ? Console::pathCompletions(partial) : std::vector<std::string>();
                       });
}

} // namespace ostrevin_host
