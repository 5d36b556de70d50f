// A small plugin to start from: a console variable, a console command that
// reads it, a hook on a game event, a line in the console log, and a
// settings panel.
//
//   greeter_name NAME   the variable: whom `greet` greets (default "world")
//   greet [NAME]        logs "Hello, NAME!" (the variable's value without NAME)
//   the countdown       logs "Good luck, NAME!" when a match's countdown begins
//   the panel "Greeter" shows whom it greets, and a button that greets
#include <ostrevin/sdk.h>

#include <imgui.h>

#include <string>
#include <vector>

namespace {

const char* const kNameVariable = "greeter_name";
// `event list` in the host names the events it fires, and when.
const char* const kCountdownEvent = "Function GameEvent_TA.Countdown.BeginState";

class Greeter : public Ostrevin::Plugin::OstrevinPlugin, public Ostrevin::Plugin::PluginSettingsWindow {
public:
    void onLoad() override
    {
        cvars->registerCvar(kNameVariable, "world", "whom greet greets");
        // The host keeps the callables until the plugin is unloaded, so the
        // plugin object they point at outlives them.
        cvars->registerNotifier(
            "greet", [this](std::vector<std::string> words) { greet(words); }, "greet [NAME]: says hello", 0);
        game->HookEvent(kCountdownEvent, [this](std::string) { cvars->log("Good luck, " + name() + "!"); });
        cvars->log("Greeter loaded");
    }

    void onUnload() override { cvars->log("Greeter unloaded"); }

    void drawSettings() override
    {
        ImGui::TextUnformatted(("Greets: " + name()).c_str());
        if (ImGui::Button("Greet")) cvars->executeCommand("greet", false);
    }
    std::string settingsTitle() override { return "Greeter"; }
    void bindUiContext(std::uintptr_t context) override
    {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    std::string name() { return cvars->getCvar(kNameVariable).getStringValue(); }

    void greet(const std::vector<std::string>& words)
    {
        // words[0] is the command's own name.
        cvars->log("Hello, " + (words.size() > 1 ? words[1] : name()) + "!");
    }
};

} // namespace

OSTREVIN_PLUGIN(Greeter, "Says hello in the console", "0.1.0.0", Ostrevin::PLUGINKIND_DEFAULT);
