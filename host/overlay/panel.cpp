/*
 * Connects the host to a plugin's settings panel. Calls into the plugin go through
 * sdk().callPlugin, so a throw is caught there and reported. drawPanelFrame places the window from
 * fixed margins and a share of the display, draws the panel once, and logs the window's text
 * through Dear ImGui. That text is split into rows, and shownWidgets reads widget labels back out
 * of the rows.
 */
#include "panel.h"

#include "numbers.h"
#include "overlay.h"
#include "sdk_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace ostrevin_host {

namespace {

const float kMargin = 16.0f;
const float kSettingsWidth = 920.0f;  // the panel's sentence fits on one line
const float kSettingsShare = 7.0f / 24.0f;  // of the display's height

// Splits on '\n', strips trailing '\r' and spaces from each piece and drops pieces left empty, so
// "a \r\n\nb" gives {"a", "b"} and an empty text gives no rows; start may equal size so the piece
// after the last newline is read.
std::vector<std::string> splitRows(const std::string& text)
{
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        while (!row.empty() && (row.back() == '\r' || row.back() == ' ')) row.pop_back();
        if (!row.empty()) rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

// Hears what the log hands over for as long as it lives, then gives the
// context back the listener it had.
class LogListener {
public:
    // The previous listener is moved into before_ and put back by the destructor, so the context
    // gets it back on every way out of drawPanelFrame.
    LogListener(HeadlessContext& ui, std::function<void(const char*)> listener)
        : ui_(ui), before_(std::move(ui.onLogged))
    {
        ui.onLogged = std::move(listener);
    }
    ~LogListener() { ui_.onLogged = std::move(before_); }
    LogListener(const LogListener&) = delete;
    LogListener& operator=(const LogListener&) = delete;

private:
    HeadlessContext& ui_;
    std::function<void(const char*)> before_;
};

} // namespace

// title is cleared first, so it is empty after any false; the caption is copied out only once
// callPlugin reports no throw and the text is non-empty.
bool panelTitle(const LoadedPlugin& plugin, std::string* title, std::string* error)
{
    title->clear();
    if (!plugin.panel) {
        *error = "the plugin " + plugin.className + " has no settings window";
        return false;
    }
    std::string caption;
    if (!sdk().callPlugin(plugin.owner, "settingsTitle", [&] { caption = plugin.panel->settingsTitle(); })) {
        *error = plugin.className + "'s settingsTitle() threw, so its settings window has no caption";
        return false;
    }
    if (caption.empty()) {
        *error = plugin.className + "'s settingsTitle() is empty, so its settings window has no caption";
        return false;
    }
    *title = caption;
    return true;
}

void bindPanel(const LoadedPlugin& plugin, ImGuiContext* context)
{
    if (!plugin.panel) return;
    sdk().callPlugin(plugin.owner, "bindUiContext",
                     [&] { plugin.panel->bindUiContext(reinterpret_cast<std::uintptr_t>(context)); });
}

ImVec2 defaultDisplaySize()
{
    return ImVec2(1280, 720);
}

ImVec2 settingsWindowPos()
{
    return ImVec2(kMargin, kMargin);
}

// On 1280x720 this gives min(920, 1248) by min(210, 688), so 920x210; on 640x480 it gives 608x140,
// the width held to the display less both margins.
ImVec2 settingsWindowSize(ImVec2 display)
{
    return ImVec2(std::min(kSettingsWidth, display.x - 2 * kMargin),
                  std::min(std::round(display.y * kSettingsShare), display.y - 2 * kMargin));
}

PanelFrame drawPanelFrame(HeadlessContext& ui, const LoadedPlugin& plugin, const PanelWindow& window)
{
    PanelFrame frame;
    ImGuiContext* context = ui.get();
    std::string logged;
    bool logging = false;
    // The end of the window's log: the window's own End, or the End of a
    // tooltip drawn inside it, which ends the log early.
    LogListener listener(ui, [&](const char* text) {
        if (!logging) return;
        logged += text;
        const ImGuiWindow* current = context->CurrentWindow;
        if (current && (current->Flags & ImGuiWindowFlags_Tooltip)) frame.tooltip = true;
        logging = false;
    });
    ImGui::SetNextWindowPos(settingsWindowPos(), window.placing);
    ImGui::SetNextWindowSize(settingsWindowSize(window.display), window.placing);
    if (ImGui::Begin(window.title.c_str(), window.keepOpen,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
        if (window.bind) bindPanel(plugin, context);
        logging = window.capture;
        if (logging) ImGui::LogToClipboard(0);
        frame.outcome = drawAndRepair(context, [&] { return drawPanel(plugin); });
    }
    // End must pair with Begin whether Begin returned true or not; it is skipped only when
    // drawAndRepair reports that the panel already ended the window.
    if (!frame.outcome.windowEnded) ImGui::End();
    logging = false;
    frame.rows = splitRows(logged);
    return frame;
}

// Before 1.80, a label's kind comes from the row above it: after "[x]" it is a known switch; after
// a number (text up to the first comma parses, as "1, 0") it takes a value; after anything else
// known is false. That branch returns, so the loop below serves later versions only.
std::vector<ShownWidget> shownWidgets(const std::vector<std::string>& rows)
{
    std::vector<ShownWidget> widgets;
#if IMGUI_VERSION_NUM < 18000
    auto isNumber = [](const std::string& row) { return !row.empty() && parseFloat(row.substr(0, row.find(','))); };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        const bool separator = !row.empty() && row.find_first_not_of('-') == std::string::npos;
        if (row.empty() || row == "[x]" || row == "[ ]" || isNumber(row) || separator) continue;
        const std::string before = i > 0 ? rows[i - 1] : std::string();
        const bool mark = before == "[x]" || before == "[ ]";
        widgets.push_back(ShownWidget{row, !mark && isNumber(before), mark || isNumber(before)});
    }
    return widgets;
#endif
    // "[x] On" gives On, "[ Apply ]" gives Apply, and "{ 0.5 } Speed" gives Speed, which takes a
    // value; the size > 4 tests require a label of at least one character, and rows of plain text
    // match no form.
    for (const std::string& row : rows) {
        if (row.size() > 4 && (row.compare(0, 4, "[x] ") == 0 || row.compare(0, 4, "[ ] ") == 0)) {
            widgets.push_back(ShownWidget{row.substr(4), false});
        } else if (row.size() > 4 && row.compare(0, 2, "[ ") == 0 && row.compare(row.size() - 2, 2, " ]") == 0) {
            widgets.push_back(ShownWidget{row.substr(2, row.size() - 4), false});
        } else if (row.compare(0, 2, "{ ") == 0) {
            const std::size_t close = row.find(" } ");
            if (close != std::string::npos) widgets.push_back(ShownWidget{row.substr(close + 3), true});
        }
    }
    return widgets;
}

} // namespace ostrevin_host
