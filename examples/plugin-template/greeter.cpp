// A small plugin to start from: a console variable, a console command that
// reads it, a line in the console log, and a settings panel.
//
//   greeter_name NAME   the variable: whom `greet` greets (default "world")
//   greet [NAME]        logs "Hello, NAME!" (the variable's value without NAME)
#include <ostrevin/sdk.h>

#include <imgui.h>

#include <string>
#include <vector>

namespace {

const char* const kNameVariable = "greeter_name";

class Greeter : public Ostrevin::Plugin::OstrevinPlugin, public Ostrevin::Plugin::PluginSettingsWindow {
public:
    void onLoad() override
    {
        cvars->registerCvar(kNameVariable, "world", "whom greet greets");
        // The host keeps the callable until the plugin is unloaded, so the
        // plugin object it points at outlives it.
        cvars->registerNotifier(
            "greet", [this](std::vector<std::string> words) { greet(words); }, "greet [NAME]: says hello", 0);
        cvars->log("Greeter loaded");
    }

    void onUnload() override { cvars->log("Greeter unloaded"); }

    void drawSettings() override
    {
        ImGui::TextUnformatted(("Greets: " + cvars->getCvar(kNameVariable).getStringValue()).c_str());
    }
    std::string settingsTitle() override { return "Greeter"; }
    void bindUiContext(std::uintptr_t context) override
    {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    void greet(const std::vector<std::string>& words)
    {
        // words[0] is the command's own name.
        const std::string name = words.size() > 1 ? words[1] : cvars->getCvar(kNameVariable).getStringValue();
        cvars->log("Hello, " + name + "!");
    }
};

} // namespace

OSTREVIN_PLUGIN(Greeter, "Says hello in the console", "0.1.0.0", Ostrevin::PLUGINKIND_DEFAULT);
