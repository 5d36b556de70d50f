// The settings panel of the real module, drawn in the host's overlay and
// used as a player uses it: through the `ui` console commands, which hand
// Dear ImGui nothing but mouse, keys and typed characters.
#include "overlay_fixture.h"

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

// The panel's fixed sentence, compared verbatim, so any change to the plugin's wording fails every
// layout test below.
const char* const kSentence =
    "I would recommend a value between 0.8 and 1.6x inclusive. Outside that range the hitboxes and physics are "
    "sometimes messed up.";

// Each section as ui text shows it: a checkbox as [ ], the slider's value in braces, and a button
// in brackets; 1.0 is the scale the slider shows at startup.
const std::vector<std::string> kBlueRows = {"[ ] Enable plugin for blue", "{ 1.0 } Scale for blue",
                                            "[ Apply for blue ]"};
const std::vector<std::string> kOrangeRows = {"[ ] Enable plugin for orange", "{ 1.0 } Scale for orange",
                                              "[ Apply for orange ]"};
const char* const kSeparator = "--------------------------------";

// The rows as Dear ImGui logs them. Before 1.80 its log writes a widget's
// parts on lines of their own and undecorated: "[ ] Label" is "[ ]" and
// "Label", "{ 1.0 } Label" is "1.0" and "Label", "[ Label ]" is "Label".
std::vector<std::string> asLogged(const std::vector<std::string>& rows)
{
#if IMGUI_VERSION_NUM < 18000
    // Each row is split or unwrapped by its shape; the sentence and the separator match no shape
    // and are kept as they are.
    std::vector<std::string> lines;
    for (const std::string& row : rows) {
        const std::size_t closing = row.find(" } ");
        if (row.rfind("[ ] ", 0) == 0 || row.rfind("[x] ", 0) == 0) {
            lines.push_back(row.substr(0, 3));
            lines.push_back(row.substr(4));
        } else if (row.rfind("{ ", 0) == 0 && closing != std::string::npos) {
            // For { 1.0 } Scale for blue, closing is 5, so substr(2, 3) gives 1.0 and substr(8)
            // gives Scale for blue.
            lines.push_back(row.substr(2, closing - 2));
            lines.push_back(row.substr(closing + 3));
        } else if (row.size() > 4 && row.rfind("[ ", 0) == 0 && row.compare(row.size() - 2, 2, " ]") == 0) {
            lines.push_back(row.substr(2, row.size() - 4));
        } else {
            lines.push_back(row);
        }
    }
    return lines;
#else
    return rows;
#endif
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    // Sections are joined first and converted once, so the expectations read the same whichever
    // Dear ImGui version draws them.
    return asLogged(all);
}

class OverlayTest : public OverlayFixture {
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        // Every OverlayTest starts with the module loaded and its window open; an ASSERT failing
        // here makes gtest skip the test body.
        quorbel = loadQuorbel();
        ASSERT_NE(quorbel, nullptr);
        ASSERT_TRUE(run("ui open Quorbel")) << errorsText();
    }

    std::string errorsText() const
    {
        std::string all;
        // Every error on its own line, for failure messages.
        for (const std::string& e : errors) all += e + "\n";
        return all;
    }

    /// What `ui text` prints now.
    std::vector<std::string> panelText()
    {
        // out is cleared first so that only this command's output is returned.
        out.clear();
        EXPECT_TRUE(run("ui text")) << errorsText();
        return out;
    }

    std::string value(const std::string& name)
    {
        const ConsoleVariable* v = sdk().cvars.find(name);
        return v ? v->value : "<none>";
    }

    // Counts the journal's Execute calls since a mark.
    std::size_t executes(std::size_t from) const { return only(since(from), {"Execute"}).size(); }

    LoadedPlugin* quorbel = nullptr;
};

TEST_F(OverlayTest, PanelShowsTheSentenceBothSectionsAndTheSeparatorInOrder)
{
    ASSERT_TRUE(run("ui frame"));
    EXPECT_EQ(panelText(), joined({{kSentence}, kBlueRows, {kSeparator}, kOrangeRows}));
}

struct MissingVariable {
    const char* variable;
    std::vector<std::string> rows;
};

void PrintTo(const MissingVariable& p, std::ostream* os) { *os << "without " << p.variable; }

class MissingVariableTest : public OverlayTest, public ::testing::WithParamInterface<MissingVariable> {};

TEST_P(MissingVariableTest, StopsOnlyThatTeamsSection)
{
    // Removing a variable hides part of one section: without the enabled variable the team's whole
    // section goes; without the scale variable the slider and Apply button go and only the
    // checkbox is left.
    ASSERT_TRUE(run(std::string("cvar remove ") + GetParam().variable)) << errorsText();
    ASSERT_TRUE(run("ui frame"));
    EXPECT_EQ(panelText(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingVariableTest,
    ::testing::Values(
        MissingVariable{"quorbel_enabled_blue", joined({{kSentence}, {kSeparator}, kOrangeRows})},
        MissingVariable{"quorbel_enabled_orange", joined({{kSentence}, kBlueRows, {kSeparator}})},
        MissingVariable{"quorbel_scale_blue",
                        joined({{kSentence}, {"[ ] Enable plugin for blue"}, {kSeparator}, kOrangeRows})},
        MissingVariable{"quorbel_scale_orange",
                        joined({{kSentence}, kBlueRows, {kSeparator}, {"[ ] Enable plugin for orange"}})}));

// A click, frame by frame, with the Execute queue left alone so that what
// the panel hands over can be seen.
struct SwitchClick {
    const char* label;
    const char* variable;
    const char* before;
    const char* after;
};

void PrintTo(const SwitchClick& p, std::ostream* os) { *os << p.label << ": " << p.before << " -> " << p.after; }

class SwitchClickTest : public OverlayTest, public ::testing::WithParamInterface<SwitchClick> {};

TEST_P(SwitchClickTest, WritesTheSwitchInTheClickFrameAndHandsOverOneCallable)
{
    const SwitchClick& c = GetParam();
    ASSERT_TRUE(run(std::string(c.variable) + " " + c.before));
    // With afterFrame cleared, queued callables stay in sdk().queue between frames, where they can
    // be counted.
    overlay->afterFrame = nullptr;
    ImRect r;
    std::string error;
    ASSERT_TRUE(overlay->locate(c.label, &r, &error)) << error;
    // Move, press and release each get a frame of their own, so Dear ImGui sees a hover, then a
    // press, then a release.
    overlay->mouseMove(r.GetCenter());
    overlay->frame();
    overlay->mouseButton(true);
    overlay->frame();
    // Dear ImGui's checkbox acts on release, so after the press frame the variable must still hold
    // its old value.
    EXPECT_EQ(value(c.variable), c.before) << "written before the button was released";

    const std::size_t m = mark();
    overlay->mouseButton(false);
    overlay->frame();  // the click
    EXPECT_EQ(value(c.variable), c.after);
    // The click frame hands over exactly one Execute, and exactly one callable waits for this
    // plugin's owner.
    EXPECT_EQ(texts(only(since(m), {"Execute"})).size(), 1u);
    EXPECT_EQ(sdk().queue.count(quorbel->owner), 1u);

    const std::size_t m2 = mark();
    // A later frame with no click adds nothing; the queue still holds 1 because nothing drains it.
    overlay->frame();  // no click
    EXPECT_EQ(executes(m2), 0u);
    EXPECT_EQ(sdk().queue.count(quorbel->owner), 1u);
    EXPECT_EQ(value(c.variable), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchClickTest,
                         ::testing::Values(SwitchClick{"Enable plugin for blue", "quorbel_enabled_blue", "0", "1"},
                                           SwitchClick{"Enable plugin for blue", "quorbel_enabled_blue", "1", "0"},
                                           SwitchClick{"Enable plugin for orange", "quorbel_enabled_orange", "0", "1"},
                                           SwitchClick{"Enable plugin for orange", "quorbel_enabled_orange", "1", "0"}));

TEST_F(OverlayTest, FramesWithoutAClickHandOverNothing)
{
    const std::size_t m = mark();
    // Five frames and a hover over the switch, with no press, must hand nothing to Execute.
    ASSERT_TRUE(run("ui frame 5"));
    ASSERT_TRUE(run("ui hover \"Enable plugin for blue\""));
    EXPECT_EQ(executes(m), 0u);
}

// The pass that a switch's callable runs: switched-on teams take their
// scale, every other car goes back to the normal size with the table's mass.
struct ForcedPass {
    const char* name;
    std::vector<std::string> settings;  // console lines before the click
    const char* click;
    std::vector<std::string> cars;  // `cars` afterwards
};

void PrintTo(const ForcedPass& p, std::ostream* os) { *os << p.name; }

class ForcedPassTest : public OverlayTest, public ::testing::WithParamInterface<ForcedPass> {};

TEST_P(ForcedPassTest, GivesEachCarWhatItsSwitchSays)
{
    const ForcedPass& c = GetParam();
    // The six players cover blue, orange, spectator, a blue player with no car, a second blue
    // player and team 7.
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "player add Bo orange", "player add Cy spectator",
                          "player add Di blue nocar", "player add Ed blue", "player add Fi 7"}));
    ASSERT_TRUE(runLines(c.settings)) << errorsText();
    ASSERT_TRUE(run("countdown"));
    ASSERT_TRUE(run(std::string("ui click \"") + c.click + "\"")) << errorsText();
    // ui click, unlike the hand-made frames above, runs the queued callable after its frame, so
    // the queue must be empty.
    EXPECT_EQ(sdk().queue.size(), 0u) << "the callable ran after the frame";
    out.clear();
    ASSERT_TRUE(run("cars"));
    // Mass follows scale in the rows: 1.0 gives 185, 1.4 gives 142.75, 2.0 gives 111.5 and 3.0
    // gives 81; Di has no car, so Di gets neither.
    EXPECT_EQ(out, c.cars);
}

// The click flips its switch: in BlueOn blue goes from off to on; in BlueOffOrangeStaysOn both
// start on, so blue goes off while orange keeps 3.0; spectators and team 7 get 1.0 in every case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForcedPassTest,
    ::testing::Values(
        ForcedPass{"BlueOn",
                   {"quorbel_scale_blue 2.0", "quorbel_scale_orange 3.0"},
                   "Enable plugin for blue",
                   {"Ada blue scale=2.000000 mass=111.500000", "Bo orange scale=1.000000 mass=185.000000",
                    "Cy spectator scale=1.000000 mass=185.000000", "Di blue nocar",
                    "Ed blue scale=2.000000 mass=111.500000", "Fi 7 scale=1.000000 mass=185.000000"}},
        ForcedPass{"BlueOffOrangeStaysOn",
                   {"quorbel_enabled_blue 1", "quorbel_enabled_orange 1", "quorbel_scale_blue 2.0",
                    "quorbel_scale_orange 3.0"},
                   "Enable plugin for blue",
                   {"Ada blue scale=1.000000 mass=185.000000", "Bo orange scale=3.000000 mass=81.000000",
                    "Cy spectator scale=1.000000 mass=185.000000", "Di blue nocar",
                    "Ed blue scale=1.000000 mass=185.000000", "Fi 7 scale=1.000000 mass=185.000000"}},
        ForcedPass{"OrangeOn",
                   {"quorbel_scale_blue 2.0", "quorbel_scale_orange 3.0"},
                   "Enable plugin for orange",
                   {"Ada blue scale=1.000000 mass=185.000000", "Bo orange scale=3.000000 mass=81.000000",
                    "Cy spectator scale=1.000000 mass=185.000000", "Di blue nocar",
                    "Ed blue scale=1.000000 mass=185.000000", "Fi 7 scale=1.000000 mass=185.000000"}},
        ForcedPass{"OrangeOffBlueStaysOn",
                   {"quorbel_enabled_blue 1", "quorbel_enabled_orange 1", "quorbel_scale_blue 1.4",
                    "quorbel_scale_orange 3.0"},
                   "Enable plugin for orange",
                   {"Ada blue scale=1.400000 mass=142.750000", "Bo orange scale=1.000000 mass=185.000000",
                    "Cy spectator scale=1.000000 mass=185.000000", "Di blue nocar",
                    "Ed blue scale=1.400000 mass=142.750000", "Fi 7 scale=1.000000 mass=185.000000"}}),
    [](const ::testing::TestParamInfo<ForcedPass>& info) { return std::string(info.param.name); });

// Sliders write their variable and nothing else; only the host's bounds
// clamp what is typed.
struct SliderEntry {
    const char* name;
    const char* line;
    const char* variable;
    const char* value;
};

void PrintTo(const SliderEntry& p, std::ostream* os) { *os << p.name; }

class SliderEntryTest : public OverlayTest, public ::testing::WithParamInterface<SliderEntry> {};

TEST_P(SliderEntryTest, WritesTheVariableAndHandsOverNothing)
{
    const SliderEntry& c = GetParam();
    const std::size_t m = mark();
    // ui set types a value: the variable changes, a setValue is journalled, and Execute is never
    // called.
    ASSERT_TRUE(run(c.line)) << errorsText();
    EXPECT_EQ(value(c.variable), c.value);
    EXPECT_EQ(executes(m), 0u);
    EXPECT_FALSE(only(since(m), {"setValue"}).empty());
}

// The last two cases show the bounds at work: 7 becomes 5 and 0.01 becomes 0.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderEntryTest,
    ::testing::Values(SliderEntry{"Blue", "ui set \"Scale for blue\" 2.5", "quorbel_scale_blue", "2.5"},
                      SliderEntry{"OrangeTwoDecimals", "ui set \"Scale for orange\" 1.25", "quorbel_scale_orange",
                                  "1.25"},
                      SliderEntry{"AboveTheRange", "ui set \"Scale for blue\" 7", "quorbel_scale_blue", "5"},
                      SliderEntry{"BelowTheRange", "ui set \"Scale for orange\" 0.01", "quorbel_scale_orange",
                                  "0.1"}),
    [](const ::testing::TestParamInfo<SliderEntry>& info) { return std::string(info.param.name); });

TEST_F(OverlayTest, DraggingASliderMovesItsValueThatWayAndHandsOverNothing)
{
    // 2.5 leaves room to move both ways within the bounds of 0.1 and 5.
    ASSERT_TRUE(run("quorbel_scale_blue 2.5"));
    std::size_t m = mark();
    // A positive pixel offset must raise the value; how far it goes depends on the slider's width,
    // so only the direction is checked.
    ASSERT_TRUE(run("ui drag \"Scale for blue\" 60")) << errorsText();
    const float up = std::stof(value("quorbel_scale_blue"));
    EXPECT_GT(up, 2.5f);
    EXPECT_EQ(executes(m), 0u);

    m = mark();
    ASSERT_TRUE(run("ui drag \"Scale for blue\" -120")) << errorsText();
    EXPECT_LT(std::stof(value("quorbel_scale_blue")), up);
    EXPECT_EQ(executes(m), 0u);
    // The orange slider keeps the text of its starting value.
    EXPECT_EQ(value("quorbel_scale_orange"), "1.0") << "the other slider moved";
}

struct Tooltip {
    const char* name;
    std::vector<std::string> settings;
    const char* label;
    const char* printed;
};

void PrintTo(const Tooltip& p, std::ostream* os) { *os << p.name; }

class TooltipTest : public OverlayTest, public ::testing::WithParamInterface<Tooltip> {};

TEST_P(TooltipTest, HoverPrintsTheWidgetsTooltip)
{
    ASSERT_TRUE(runLines(GetParam().settings));
    out.clear();
    ASSERT_TRUE(run(std::string("ui hover \"") + GetParam().label + "\"")) << errorsText();
    // The hover prints one line, the tooltip prefixed with tooltip:; the slider's tooltip uses six
    // decimals, so 2.34 prints as x2.340000.
    EXPECT_EQ(out, std::vector<std::string>{GetParam().printed});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooltipTest,
    ::testing::Values(
        Tooltip{"BlueSwitch", {}, "Enable plugin for blue", "tooltip: Toggle Quorbel Plugin for blue"},
        Tooltip{"OrangeSwitch", {}, "Enable plugin for orange", "tooltip: Toggle Quorbel Plugin for orange"},
        Tooltip{"SliderAtOne", {"quorbel_scale_blue 1"}, "Scale for blue", "tooltip: Scale is x1.000000"},
        Tooltip{"SliderSixDecimals", {"quorbel_scale_orange 2.34"}, "Scale for orange", "tooltip: Scale is x2.340000"},
        Tooltip{"BlueApply", {}, "Apply for blue", "tooltip: Apply configured settings"},
        Tooltip{"OrangeApply", {}, "Apply for orange", "tooltip: Apply configured settings"}),
    [](const ::testing::TestParamInfo<Tooltip>& info) { return std::string(info.param.name); });

TEST_F(OverlayTest, SliderShowsOneDecimal)
{
    ASSERT_TRUE(runLines({"quorbel_scale_blue 2.34", "quorbel_scale_orange 4.96", "ui frame"}));
    // The slider shows one decimal: 2.34 appears as 2.3 and 4.96 as 5.0, while the variables keep
    // the values that were typed.
    EXPECT_EQ(panelText(), joined({{kSentence},
                                   {"[ ] Enable plugin for blue", "{ 2.3 } Scale for blue", "[ Apply for blue ]"},
                                   {kSeparator},
                                   {"[ ] Enable plugin for orange", "{ 5.0 } Scale for orange",
                                    "[ Apply for orange ]"}}));
}

TEST_F(OverlayTest, HoverWithoutTooltipSaysNone)
{
    // The sentence is drawn as text, which no tooltip belongs to; a label
    // that is not the id of a widget is refused.
    EXPECT_FALSE(run(std::string("ui hover \"") + kSentence + "\""));
    // Exactly one error, and it names the missing widget.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no widget labelled"), std::string::npos) << errors[0];
}

class ApplyTest : public OverlayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ApplyTest, RunsTheCommandOnceAndOnePass)
{
    // Both buttons give the same result: one executeCommand for change_quorbel and one scale pass,
    // whose log names blue's scale 2.0 and mass 111.5, blue being the only team switched on.
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "player add Bo orange", "quorbel_enabled_blue 1",
                          "quorbel_scale_blue 2.0"}));
    // Clearing logs leaves only the lines the click's pass writes.
    logs.clear();
    const std::size_t m = mark();
    ASSERT_TRUE(run(std::string("ui click \"") + GetParam() + "\"")) << errorsText();
    const std::vector<JournalEntry> commands = only(since(m), {"executeCommand"});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].args, "\"change_quorbel\", true");
    EXPECT_EQ(only(since(m), {"GetGameEventAsServer"}).size(), 1u) << "one scale pass";
    EXPECT_EQ(logs, std::vector<std::string>{"QUORBEL - Set mass 111.500000 for scale 2.000000"});
}

INSTANTIATE_TEST_SUITE_P(Buttons, ApplyTest, ::testing::Values("Apply for blue", "Apply for orange"));

TEST_F(OverlayTest, SettingsTitleIsQuorbel)
{
    ASSERT_NE(quorbel->panel, nullptr);
    EXPECT_EQ(quorbel->panel->settingsTitle(), "Quorbel");
    // Asked twice, so a second call must give the same title.
    EXPECT_EQ(quorbel->panel->settingsTitle(), "Quorbel");
    EXPECT_EQ(overlay->openTitle(), "Quorbel");
    // The class name in lower case opens the window as well.
    EXPECT_TRUE(run("ui open quorbel")) << "the plugin's class name opens it too, in any case";
}

TEST_F(OverlayTest, ASecondBindDrawsInTheOtherContext)
{
    ASSERT_TRUE(run("ui frame"));
    const std::vector<std::string> first = overlay->text();
    ASSERT_EQ(first, joined({{kSentence}, kBlueRows, {kSeparator}, kOrangeRows}));

    // A second overlay, with its own Dear ImGui context, on the same plugin manager.
    Overlay other(plugins, 800, 600);
    std::string error;
    ASSERT_TRUE(other.open("Quorbel", &error)) << error;
    other.frame();  // binds the plugin to the other context and draws there
    EXPECT_EQ(other.text(), first);

    // Back in the first context, after the plugin was bound to the other.
    ASSERT_TRUE(run("quorbel_enabled_orange 1"));
    ASSERT_TRUE(run("ui frame"));
    const std::vector<std::string> switchedOn =
        joined({{kSentence}, kBlueRows, {kSeparator},
                {"[x] Enable plugin for orange", "{ 1.0 } Scale for orange", "[ Apply for orange ]"}});
    // After the plugin has drawn in the other context, both overlays show the orange switch
    // ticked, so each frame draws in its own overlay's context.
    EXPECT_EQ(overlay->text(), switchedOn);
    other.frame();
    EXPECT_EQ(other.text(), switchedOn);
}

TEST_F(OverlayTest, UnloadingThePluginClosesItsWindowFirst)
{
    ASSERT_TRUE(runLines({"ui frame", "plugin unload Quorbel"})) << errorsText();
    // Unloading leaves no open window: ui text then fails, while ui frame still succeeds and draws
    // no text.
    EXPECT_EQ(overlay->openPlugin(), nullptr);
    EXPECT_FALSE(run("ui text"));
    EXPECT_TRUE(run("ui frame"));
    EXPECT_TRUE(overlay->text().empty());
}

TEST_F(OverlayTest, CompletionOffersTheFormsTitlesAndShownLabels)
{
    ASSERT_TRUE(run("ui frame"));
    // Completion offers the ui forms, the titles of loaded settings windows and the labels drawn
    // in the last frame, quoted when they hold spaces; Zap matches nothing.
    EXPECT_EQ(console->completions("ui o"), (std::vector<std::string>{"open"}));
    EXPECT_EQ(console->completions("ui open "), (std::vector<std::string>{"Quorbel"}));
    EXPECT_EQ(console->completions("ui set \"Scale"),
              (std::vector<std::string>{"\"Scale for blue\"", "\"Scale for orange\""}));
    EXPECT_EQ(console->completions("ui click Zap"), (std::vector<std::string>{}));
    EXPECT_EQ(console->completions("ui click \"Apply for b"), (std::vector<std::string>{"\"Apply for blue\""}));
    EXPECT_EQ(console->completions("ui hover \"Enable plugin for o"),
              (std::vector<std::string>{"\"Enable plugin for orange\""}));
}

struct BadLine {
    const char* line;
    const char* message;  // a part of the error
};

void PrintTo(const BadLine& p, std::ostream* os) { *os << p.line; }

class BadLineTest : public OverlayTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadLineTest, IsAnError)
{
    // Clearing errors first means the single error counted comes from this line.
    errors.clear();
    EXPECT_FALSE(run(GetParam().line));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(GetParam().message), std::string::npos) << errors[0];
}

// Each line must fail with exactly one error that contains the given text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLineTest,
    ::testing::Values(BadLine{"ui click \"Enable plugin for green\"", "no widget labelled 'Enable plugin for green'"},
                      BadLine{"ui set \"Apply for blue\" 2", "takes no typed value"},
                      BadLine{"ui drag \"Apply for blue\" 10", "no slider grab"},
                      BadLine{"ui open Nothing", "no loaded plugin has a settings window captioned 'Nothing'"},
                      BadLine{"ui frame many", "no count of frames"},
                      BadLine{"ui wave", "usage"}));

} // namespace
} // namespace testing
} // namespace ostrevin_host
