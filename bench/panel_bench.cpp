// The settings panel per frame: one headless frame of Dear ImGui with a
// window titled "Quorbel" that is left empty, that holds the plugin's panel,
// a minimal panel, or a reference panel. The minimal panel makes the
// plugin's SDK calls (its console variables looked up by name, tested and
// read each frame) with no logic around them; the reference draws the same
// widgets from plain variables. Each panel's cost is its frame minus the
// empty one. Against the minimal panel the ratio is the plugin's own code;
// against the reference it also holds the SDK's lookups, which the plugin
// is bound to and whose cost by itself is measured here too.
#include "bench_host.h"
#include "benchmarks.h"

#include "imgui_context.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorbel_bench {

namespace {

// A frame as a host's overlay makes one, without a renderer: the draw lists
// are built and left unused. Nothing is hovered (the mouse is away), so no
// tooltip opens. The context is the host's headless one, current for as
// long as the frame lives, at 240 frames a second.
class HeadlessFrame {
public:
    HeadlessFrame() { ImGui::GetIO().DeltaTime = 1.0f / 240.0f; }

    ImGuiContext* context() const { return context_.get(); }

    template <typename Draw> void frame(Draw&& draw)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(40.0f, 40.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(640.0f, 320.0f), ImGuiCond_Always);
        ImGui::Begin("Quorbel", nullptr, ImGuiWindowFlags_NoSavedSettings);
        draw();
        ImGui::End();
        ImGui::Render();
    }

private:
    ostrevin_host::HeadlessContext context_{ImVec2(1920.0f, 1080.0f)};
    ostrevin_host::ContextScope current_{context_.get()};
};

// One team's labels, as the plugin's panel shows them.
struct TeamLabels {
    const char* checkbox;
    const char* checkboxTip;
    const char* slider;
    const char* button;
};
const TeamLabels kTeams[2] = {
    {"Enable plugin for blue", "Toggle Quorbel Plugin for blue", "Scale for blue", "Apply for blue"},
    {"Enable plugin for orange", "Toggle Quorbel Plugin for orange", "Scale for orange", "Apply for orange"}};

// The plugin's widgets, in its order: the sentence, then each team's
// section, a separator between them. A section draws its switch with
// `drawSwitch` and its slider and button with `drawScaleAndApply`.
template <typename Section> void drawPanel(Section&& section)
{
    ImGui::TextUnformatted("I would recommend a value between 0.8 and 1.6x inclusive. Outside that range the "
                           "hitboxes and physics are sometimes messed up.");
    section(0);
    ImGui::Separator();
    section(1);
}

// A team's checkbox with its tooltip; true when it was clicked.
bool drawSwitch(int team, bool* enabled)
{
    const bool clicked = ImGui::Checkbox(kTeams[team].checkbox, enabled);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kTeams[team].checkboxTip);
    return clicked;
}

struct ScaleAndApply {
    bool moved = false;    // the slider
    bool applied = false;  // the button
};

// A team's slider and button, each with its tooltip.
ScaleAndApply drawScaleAndApply(int team, float* scale, float minScale, float maxScale)
{
    ScaleAndApply done;
    done.moved = ImGui::SliderFloat(kTeams[team].slider, scale, minScale, maxScale, "%.1f", 0);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Scale is x%f", static_cast<double>(*scale));
    done.applied = ImGui::Button(kTeams[team].button, ImVec2(0.0f, 0.0f));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Apply configured settings");
    return done;
}

constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 5.0f;

// The plugin's widgets on plain variables.
struct ReferencePanel {
    bool enabled[2] = {false, false};
    float scale[2] = {1.0f, 1.0f};
    int actions = 0;  // what the plugin would hand to the host

    void draw()
    {
        drawPanel([this](int team) {
            if (drawSwitch(team, &enabled[team])) ++actions;
            if (drawScaleAndApply(team, &scale[team], kMinScale, kMaxScale).applied) ++actions;
        });
    }
};

// The least code that makes the plugin's SDK calls around its widgets: per
// team the switch's variable looked up by name, tested and read, then the
// scale's, both released when the section ends; on a change, the value
// written and a call handed to the host, which does nothing.
class MinimalPanel : public HostSidePlugin {
public:
    MinimalPanel() : HostSidePlugin("MinimalPanel") {}

    void draw()
    {
        drawPanel([this](int team) { section(team); });
    }

    // One lookup by name as the panel makes it: the handle acquired,
    // tested, read and released.
    float lookUp(const char* name)
    {
        CVarWrapper var = cvars_->getCvar(name);
        return var ? var.getFloatValue() : 0.0f;
    }

private:
    void section(int team)
    {
        static const char* const enabledVar[2] = {"quorbel_enabled_blue", "quorbel_enabled_orange"};
        static const char* const scaleVar[2] = {"quorbel_scale_blue", "quorbel_scale_orange"};
        CVarWrapper enabledWrapper = cvars_->getCvar(enabledVar[team]);
        if (!enabledWrapper) return;
        bool enabled = enabledWrapper.getBoolValue();
        if (drawSwitch(team, &enabled)) {
            enabledWrapper.setValue(enabled ? 1 : 0);
            game_->Execute([](GameWrapper*) {});
        }
        CVarWrapper scaleWrapper = cvars_->getCvar(scaleVar[team]);
        if (!scaleWrapper) return;
        float scale = scaleWrapper.getFloatValue();
        const ScaleAndApply done = drawScaleAndApply(team, &scale, kMinScale, kMaxScale);
        if (done.moved) scaleWrapper.setValue(scale);
        if (done.applied) game_->Execute([](GameWrapper*) {});
    }
};

// The plugin loaded, its panel bound to a headless frame's context, and a
// minimal panel beside it.
struct PanelStage {
    QuietHost host;
    HeadlessFrame frame;
    Ostrevin::Plugin::PluginSettingsWindow* panel = nullptr;
    MinimalPanel minimal;

    PanelStage() : panel(host.quorbel->panel)
    {
        if (!panel) fail("the plugin has no settings panel");
        panel->bindUiContext(reinterpret_cast<std::uintptr_t>(frame.context()));
    }
};

enum class Content { Empty, Plugin, Minimal, Reference };

void runFrames(benchmark::State& state, Content content)
{
    PanelStage stage;
    HeadlessFrame& frame = stage.frame;
    Ostrevin::Plugin::PluginSettingsWindow* panel = stage.panel;
    MinimalPanel& minimal = stage.minimal;
    ReferencePanel reference;

    auto one = [&] {
        switch (content) {
        case Content::Empty: frame.frame([] {}); break;
        case Content::Plugin: frame.frame([panel] { panel->drawSettings(); }); break;
        case Content::Minimal: frame.frame([&minimal] { minimal.draw(); }); break;
        case Content::Reference: frame.frame([&reference] { reference.draw(); }); break;
        }
    };
    for (int i = 0; i < 8; ++i) one();  // the window settles
    for (auto _ : state) one();
    // A frame without input hands the host nothing to run.
    if (ostrevin_host::sdk().queue.size() != 0 || reference.actions != 0) state.SkipWithError("a frame queued an action");
}

void runLookups(benchmark::State& state)
{
    QuietHost host;
    MinimalPanel minimal;
    float sum = 0.0f;
    for (auto _ : state) sum += minimal.lookUp("quorbel_scale_blue");
    benchmark::DoNotOptimize(sum);
    if (sum == 0.0f) state.SkipWithError("the lookup found no variable");
}

} // namespace

void checkMinimalPanelMatchesPlugin()
{
    PanelStage stage;
    std::vector<std::string> plugin = sdkCallsOf([&] { stage.frame.frame([&] { stage.panel->drawSettings(); }); });
    std::vector<std::string> mine = sdkCallsOf([&] { stage.frame.frame([&] { stage.minimal.draw(); }); });
    // Four variables, each looked up, tested, read and released.
    requireSameCalls("panel", plugin, mine, 4 * 3);
}

void registerPanelBenchmarks()
{
    configure(benchmark::RegisterBenchmark("panel/empty_window", [](benchmark::State& st) { runFrames(st, Content::Empty); }));
    configure(benchmark::RegisterBenchmark("panel/quorbel", [](benchmark::State& st) { runFrames(st, Content::Plugin); }));
    configure(benchmark::RegisterBenchmark("panel/minimal", [](benchmark::State& st) { runFrames(st, Content::Minimal); }));
    configure(benchmark::RegisterBenchmark("panel/reference", [](benchmark::State& st) { runFrames(st, Content::Reference); }));
    configure(benchmark::RegisterBenchmark("panel/lookup_by_name", [](benchmark::State& st) { runLookups(st); }));
}

} // namespace quorbel_bench
