// The settings panel per frame: one headless frame of Dear ImGui with a
// window titled "Quorbel" that is left empty, that holds the plugin's panel,
// or that holds a reference panel drawing the same widgets from plain
// variables. The panel's cost is its frame minus the empty one; the
// reference's likewise; their ratio is the plugin's own overhead, chiefly
// its console-variable lookups.
#include "bench_host.h"
#include "benchmarks.h"

#include "imgui_context.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>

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

// The same widgets as the plugin's panel, in the same order and with the
// same labels, on plain variables.
struct ReferencePanel {
    bool enabled[2] = {false, false};
    float scale[2] = {1.0f, 1.0f};
    float minScale = 0.1f;
    float maxScale = 5.0f;
    int actions = 0;  // what the plugin would hand to the host

    void section(int team)
    {
        static const char* const checkbox[2] = {"Enable plugin for blue", "Enable plugin for orange"};
        static const char* const checkboxTip[2] = {"Toggle Quorbel Plugin for blue", "Toggle Quorbel Plugin for orange"};
        static const char* const slider[2] = {"Scale for blue", "Scale for orange"};
        static const char* const button[2] = {"Apply for blue", "Apply for orange"};
        if (ImGui::Checkbox(checkbox[team], &enabled[team])) ++actions;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", checkboxTip[team]);
        ImGui::SliderFloat(slider[team], &scale[team], minScale, maxScale, "%.1f", 0);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Scale is x%f", static_cast<double>(scale[team]));
        if (ImGui::Button(button[team], ImVec2(0.0f, 0.0f))) ++actions;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Apply configured settings");
    }

    void draw()
    {
        ImGui::TextUnformatted("I would recommend a value between 0.8 and 1.6x inclusive. Outside that range the "
                               "hitboxes and physics are sometimes messed up.");
        section(0);
        ImGui::Separator();
        section(1);
    }
};

enum class Content { Empty, Plugin, Reference };

void runFrames(benchmark::State& state, Content content)
{
    QuietHost host;
    if (!host.quorbel->panel) fail("the plugin has no settings panel");
    HeadlessFrame frame;
    host.quorbel->panel->bindUiContext(reinterpret_cast<std::uintptr_t>(frame.context()));
    Ostrevin::Plugin::PluginSettingsWindow* panel = host.quorbel->panel;
    ReferencePanel reference;

    auto one = [&] {
        switch (content) {
        case Content::Empty: frame.frame([] {}); break;
        case Content::Plugin: frame.frame([panel] { panel->drawSettings(); }); break;
        case Content::Reference: frame.frame([&reference] { reference.draw(); }); break;
        }
    };
    for (int i = 0; i < 8; ++i) one();  // the window settles
    for (auto _ : state) one();
    // A frame without input hands the host nothing to run.
    if (ostrevin_host::sdk().queue.size() != 0 || reference.actions != 0) state.SkipWithError("a frame queued an action");
}

} // namespace

void registerPanelBenchmarks()
{
    configure(benchmark::RegisterBenchmark("panel/empty_window", [](benchmark::State& st) { runFrames(st, Content::Empty); }));
    configure(benchmark::RegisterBenchmark("panel/quorbel", [](benchmark::State& st) { runFrames(st, Content::Plugin); }));
    configure(benchmark::RegisterBenchmark("panel/reference", [](benchmark::State& st) { runFrames(st, Content::Reference); }));
}

} // namespace quorbel_bench
