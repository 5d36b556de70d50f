/*
 * Draws the Plugins window, with one row per module in the plugins folders and per loaded plugin,
 * each with a Settings button and a Load or Unload button. rows() merges the folder list kept by
 * scanFolder with the console's loaded plugins, matching them by canonical path. draw() turns each
 * row into widgets and sends load and unload commands as console text through `run`. draw() also
 * records each button's rectangle by label for where() to look up. The frame count, the folder
 * list and these rectangles carry over from one frame to the next.
 */
#include "plugins_window.h"

#include "console.h"
#include "language.h"
#include "overlay.h"
#include "plugin_folders.h"
#include "plugin_manager.h"

#include <algorithm>
#include <filesystem>

namespace ostrevin_host {

namespace {

const float kMargin = 16.0f;
const float kSettingsButton = 74.0f;
const float kLoadButton = 64.0f;

// weakly_canonical resolves links and dot segments so that two spellings of one file compare
// equal. On an error the path is returned unchanged and compared as text.
std::string canonical(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

} // namespace

void PluginsWindow::scanFolder()
{
    folder_.clear();
    for (const std::string& name : console_.availablePlugins()) {
        // Names that resolve to no file are dropped.
        const std::string path = PluginManager::resolve(console_.pluginFolder(), name);
        if (!path.empty()) folder_.emplace_back(name, canonical(path));
    }
    // The pairs sort by name, then by path, so rows keep the same order from scan to scan.
    std::sort(folder_.begin(), folder_.end());
    scannedAt_ = frames_;
}

std::vector<PluginsWindow::Row> PluginsWindow::rows()
{
    // The folder is read again about once a second, so that a module copied
    // in while the host runs shows up.
    if (frames_ - scannedAt_ >= 60) scanFolder();
    std::vector<Row> rows;
    for (const auto& [name, path] : folder_) {
        Row row;
        row.name = name;
        row.path = path;
        rows.push_back(row);
    }
    for (const auto& p : console_.plugins().plugins()) {
        const std::string path = canonical(p->path);
        // A loaded plugin takes the first row of its file not yet marked loaded, so two plugins
        // from one file get two rows. A plugin with no matching folder row gets a row of its own,
        // named after its class.
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return !r.loaded && r.path == path; });
        if (row == rows.end()) {
            rows.push_back(Row{});
            row = rows.end() - 1;
            row->name = p->className;
        }
        row->loaded = true;
        row->className = p->className;
        row->version = p->version;
        row->title = p->title;
        row->hasSettings = p->panel != nullptr;
    }
    return rows;
}

void PluginsWindow::draw(float displayWidth, float displayHeight)
{
    ++frames_;
    // The rectangles are cleared every frame, so where() finds only buttons drawn in the last one;
    // a collapsed window leaves none.
    buttons_.clear();
    // Top right, beside the settings window.
    const ImVec2 size(std::min(320.0f, displayWidth - 2 * kMargin), std::min(210.0f, displayHeight - 2 * kMargin));
    ImGui::SetNextWindowPos(ImVec2(displayWidth - kMargin - size.x, kMargin), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Plugins", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    const std::vector<Row> all = rows();
    if (all.empty()) ImGui::TextDisabled("No plugin module in the plugins folders.");
    for (const Row& row : all) {
        ImGui::PushID(row.name.c_str());
        // The buttons come first, so that they keep their place whatever
        // the row says.
        ImGui::BeginDisabled(!row.loaded || !row.hasSettings);
        if (ImGui::Button("Settings", ImVec2(kSettingsButton, 0))) {
            std::string error;
            LoadedPlugin* plugin = console_.plugins().find(row.className);
            // An empty error, as when find returns null, is reported as "no such plugin".
            if (!plugin || !overlay_.open(*plugin, &error)) console_.error(error.empty() ? "no such plugin" : error);
        }
        ImGui::EndDisabled();
        const ImRect settings(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && row.loaded && !row.hasSettings)
            ImGui::SetTooltip("This plugin has no settings window.");
        buttons_[row.name + "/Settings"] = settings;
        ImGui::SameLine();
        const char* toggle = row.loaded ? "Unload" : "Load";
        if (ImGui::Button(toggle, ImVec2(kLoadButton, 0)) && run)
            run(row.loaded ? "plugin unload " + asWord(row.className) : "plugin load " + asWord(row.name));
        const ImRect button(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // Both labels map to the one toggle button, so where() finds it whichever state the row is
        // in.
        buttons_[row.name + "/Load"] = button;
        buttons_[row.name + "/Unload"] = button;
        ImGui::SameLine();
        if (row.loaded) {
            ImGui::Text("%s %s", row.className.c_str(), row.version.c_str());
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s\n%s", row.title.c_str(), row.path.empty() ? "" : row.path.c_str());
        } else {
            ImGui::TextDisabled("%s", row.name.c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("not loaded\n%s", row.path.c_str());
        }
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("Plugins folders, searched in this order:");
    for (const std::string& folder : splitPluginFolders(console_.pluginFolder())) ImGui::TextDisabled("  %s", folder.c_str());
    ImGui::PopTextWrapPos();
    ImGui::End();
}

bool PluginsWindow::where(const std::string& label, ImRect* rect) const
{
    auto it = buttons_.find(label);
    // Returns false when the label was not drawn in the last frame, and `rect` is then left
    // untouched.
    if (it == buttons_.end()) return false;
    *rect = it->second;
    return true;
}

} // namespace ostrevin_host
