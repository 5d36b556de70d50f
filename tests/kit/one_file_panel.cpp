// A plugin with a settings panel in one file, built with nothing but the
// compiler and `pkg-config ostrevin-sdk-imgui` (tests/kit/pkg_config_build.sh).
#include <ostrevin/sdk.h>

#include <imgui.h>

#include <string>
#include <vector>

namespace {

class OnePanel : public Ostrevin::Plugin::OstrevinPlugin, public Ostrevin::Plugin::PluginSettingsWindow {
public:
    void onLoad() override { cvars->registerCvar("one_panel_ticked", "0", "the panel's checkbox", true, true, 0, true, 1); }

    void drawSettings() override
    {
        ImGui::TextUnformatted("Drawn with pkg-config's Dear ImGui");
        bool ticked = cvars->getCvar("one_panel_ticked").getBoolValue();
        if (ImGui::Checkbox("Ticked", &ticked)) cvars->getCvar("one_panel_ticked").setValue(ticked ? 1 : 0);
    }
    std::string settingsTitle() override { return "One panel"; }
    void bindUiContext(std::uintptr_t context) override
    {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }
};

} // namespace

OSTREVIN_PLUGIN(OnePanel, "A panel built with pkg-config", "0.0.0.1", Ostrevin::PLUGINKIND_DEFAULT);
