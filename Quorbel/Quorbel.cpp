#include "Quorbel.h"
#include "quorbel_version.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

OSTREVIN_PLUGIN(Quorbel, "This plugins lets you change the scale of all the cars in the lobby", QUORBEL_VERSION_TEXT,
                Ostrevin::PLUGINKIND_DEFAULT);

// The console service, shared by the whole module from onLoad until the
// module is unloaded. Defined after pluginInstance, so that it is released
// before the plugin object at teardown.
std::shared_ptr<CVarManagerWrapper> globalCvars;

namespace {

const char* const kEnabledBlue = "quorbel_enabled_blue";
const char* const kEnabledOrange = "quorbel_enabled_orange";
const char* const kScaleBlue = "quorbel_scale_blue";
const char* const kScaleOrange = "quorbel_scale_orange";
const char* const kCommand = "change_quorbel";

// "%f" as the C library writes it in the "C" locale: six digits after a
// decimal point, whatever locale the host process runs under. Writes into
// [first, last) and returns the end of what it wrote.
char* writeFixed6(char* first, char* last, double value)
{
    return std::to_chars(first, last, value, std::chars_format::fixed, 6).ptr;
}

// The same for a float, the common case made quick: a float times 10^6 is
// exact in double precision (24 + 20 bits of 53), so rounding that product
// to an integer, ties to even as "%f" does, gives the six decimals exactly.
char* writeFixed6(char* first, char* last, float value)
{
    const double product = static_cast<double>(value) * 1e6;
    if (!(std::fabs(product) < 9.0e15)) return writeFixed6(first, last, static_cast<double>(value));
    const double units = std::nearbyint(product);
    unsigned long long n = static_cast<unsigned long long>(std::fabs(units));
    // Digits from the last: six decimals, then at least one before the point.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 || count < 7);
    char* out = first;
    if (std::signbit(value) && out < last) *out++ = '-';
    for (int i = count - 1; i >= 0 && out < last; --i) {
        *out++ = digits[i];
        if (i == 6 && out < last) *out++ = '.';
    }
    return out;
}

std::string formatFixed6(double value)
{
    char text[400];  // enough for the widest double in fixed notation
    return std::string(text, writeFixed6(text, text + sizeof text, value));
}

// The mass of every scale that has no row of its own, 1.0 included.
const float kFallbackMass = 185.0f;

struct MassRow {
    float scale;
    float mass;
};

// Keyed by the scale rounded to two decimals; the masses fall strictly as
// the scale grows. 0.9 is looked up on its own, after this table.
const MassRow kMassTable[] = {
    {1.1f, 175.0f},  {1.2f, 165.5f}, {1.3f, 153.0f}, {1.4f, 142.75f}, {1.5f, 133.75f}, {1.6f, 129.5f},
    {1.7f, 127.0f},  {1.8f, 120.5f}, {1.9f, 115.5f}, {2.0f, 111.5f},  {2.1f, 107.5f},  {2.2f, 103.5f},
    {2.3f, 100.0f},  {2.4f, 97.5f},  {2.5f, 93.5f},  {2.6f, 89.5f},   {2.7f, 87.0f},   {2.8f, 85.5f},
    {2.9f, 83.5f},   {3.0f, 81.0f},  {3.1f, 78.5f},  {3.2f, 76.0f},   {3.3f, 74.5f},   {3.4f, 72.5f},
    {3.5f, 71.0f},   {3.6f, 69.0f},  {3.7f, 67.5f},  {3.8f, 66.0f},   {3.9f, 65.0f},   {4.0f, 63.0f},
    {4.1f, 61.5f},   {4.2f, 60.5f},  {4.3f, 59.0f},  {4.4f, 58.0f},   {4.5f, 56.5f},   {4.6f, 55.0f},
    {4.7f, 54.0f},   {4.8f, 53.0f},  {4.9f, 52.5f},  {5.0f, 51.5f},
};

// The texts of one team's section of the panel.
struct TeamTexts {
    const char* enabledVar;
    const char* checkboxLabel;
    const char* checkboxTooltip;
    const char* scaleVar;
    const char* sliderLabel;
    const char* buttonLabel;
};

const TeamTexts kBlueTexts = {kEnabledBlue, "Enable plugin for blue", "Toggle Quorbel Plugin for blue",
                              kScaleBlue,   "Scale for blue",         "Apply for blue"};
const TeamTexts kOrangeTexts = {kEnabledOrange, "Enable plugin for orange", "Toggle Quorbel Plugin for orange",
                                kScaleOrange,   "Scale for orange",         "Apply for orange"};

const char* const kApplyTooltip = "Apply configured settings";

} // namespace

// ------------------------------------------------------------------ loading

void Quorbel::onLoad()
{
    globalCvars = cvars;

    cvars->registerCvar(kEnabledBlue, "0", "Enable Quorbel for blue", true, true, 0.0f, true, 1.0f, true);
    cvars->registerCvar(kEnabledOrange, "0", "Enable Quorbel for orange", true, true, 0.0f, true, 1.0f, true);
    cvars->registerCvar(kScaleBlue, "1.0", "The scale of the cars (Default: 1x) for team blue", true, true, minScale,
                        true, maxScale, true);
    cvars->registerCvar(kScaleOrange, "1.0", "The scale of the cars (Default: 1x) for team orange", true, true,
                        minScale, true, maxScale, true);

    cvars->registerNotifier(kCommand, [this](std::vector<std::string>) { applyScales(false); }, "", 0);

    game->HookEvent("Function GameEvent_TA.Countdown.BeginState",
                    [this](std::string eventName) { onMatchEvent(std::move(eventName)); });
    game->HookEvent("Function TAGame.GameEvent_TA.AddCar",
                    [this](std::string eventName) { onMatchEvent(std::move(eventName)); });
}

void Quorbel::onMatchEvent(std::string)
{
    applyScales(false);
}

// --------------------------------------------------------------- scale pass

void Quorbel::applyScales(bool force)
{
    ServerWrapper server = game->GetGameEventAsServer();
    if (!server) return;

    ArrayWrapper<PriWrapper> records = server.GetPRIs();
    // The count is read again for every record: the list may change while
    // the pass runs.
    for (int index = 0; index < records.Count(); ++index) {
        PriWrapper record = records.Get(index);
        const int team = record.GetTeamNum2();

        // A record is eligible when its team's switch exists and is on.
        bool eligible = false;
        if (team == blueTeam || team == orangeTeam) {
            CVarWrapper enabled = cvars->getCvar(team == blueTeam ? kEnabledBlue : kEnabledOrange);
            eligible = enabled && enabled.getBoolValue();
        }
        // Without force only switched-on teams change; a record that is not
        // to change is skipped, and the walk goes on with the next one.
        if (!eligible && !force) continue;

        CarWrapper car = record.GetCar();
        if (!car) continue;  // a record without a car is skipped too

        // A switched-on team's cars take its scale; with force, every other
        // car goes back to the normal size.
        float scale = defaultScale;
        if (eligible) {
            CVarWrapper scaleVar = cvars->getCvar(team == blueTeam ? kScaleBlue : kScaleOrange);
            if (scaleVar) scale = scaleVar.getFloatValue();
        }

        car.SetCarScale(scale);
        const float mass = massForScale(scale);
        car.SetMass(mass);
    }
}

// ---------------------------------------------------------------- mass table

float Quorbel::massForScale(float scale)
{
    // Two decimals, in single precision, halves away from zero.
    const float product = scale * 100.0f;
    const float rounded = std::round(product) / 100.0f;

    // Exact comparison: a rounded scale between two rows takes neither.
    float mass = kFallbackMass;
    for (const MassRow& row : kMassTable) {
        if (rounded == row.scale) {
            mass = row.mass;
            break;
        }
    }
    if (rounded == 0.9f) mass = 195.5f;

    // The line is put together in one buffer: this runs for every car.
    static const char kMass[] = "QUORBEL - Set mass ";
    static const char kScale[] = " for scale ";
    char line[sizeof kMass + sizeof kScale + 2 * 400];
    char* end = std::copy(kMass, kMass + sizeof kMass - 1, line);
    end = writeFixed6(end, line + sizeof line, mass);
    end = std::copy(kScale, kScale + sizeof kScale - 1, end);
    end = writeFixed6(end, line + sizeof line, rounded);  // both are floats: the quick form
    cvars->log(std::string(line, end));
    return mass;
}

// ------------------------------------------------------------ settings panel

void Quorbel::bindUiContext(std::uintptr_t context)
{
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
}

std::string Quorbel::settingsTitle()
{
    return "Quorbel";
}

void Quorbel::drawSettings()
{
    ImGui::TextUnformatted("I would recommend a value between 0.8 and 1.6x inclusive. Outside that range the hitboxes "
                           "and physics are sometimes messed up.");
    drawBlueSection();
    ImGui::Separator();
    drawOrangeSection();
}

namespace {

// One team's switch, slider and button, bound to its console variables. The
// panel keeps nothing between frames; what reaches the cars is handed to the
// host as a callable.
void drawTeamSection(Quorbel& plugin, const TeamTexts& texts)
{
    CVarWrapper enabledVar = plugin.cvars->getCvar(texts.enabledVar);
    if (!enabledVar) return;

    bool enabled = enabledVar.getBoolValue();
    if (ImGui::Checkbox(texts.checkboxLabel, &enabled)) {
        enabledVar.setValue(enabled ? 1 : 0);
        Quorbel* self = &plugin;
        plugin.game->Execute([self](GameWrapper*) { self->applyScales(true); });
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", texts.checkboxTooltip);

    CVarWrapper scaleVar = plugin.cvars->getCvar(texts.scaleVar);
    if (!scaleVar) return;

    float scale = scaleVar.getFloatValue();
    // Linear in every release: the last parameter, left to its default, is
    // a power of 1 up to 1.77 and no flags from 1.78 on (a literal 0 there
    // would be a power of 0 in the older releases, the host's among them).
    if (ImGui::SliderFloat(texts.sliderLabel, &scale, plugin.minScale, plugin.maxScale, "%.1f"))
        scaleVar.setValue(scale);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ("Scale is x" + formatFixed6(scale)).c_str());

    if (ImGui::Button(texts.buttonLabel, ImVec2(0.0f, 0.0f))) {
        Quorbel* self = &plugin;
        // The console service is taken from the object when the call runs.
        plugin.game->Execute([self](GameWrapper*) { self->cvars->executeCommand(kCommand, true); });
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kApplyTooltip);
    // scaleVar, then enabledVar, are released here.
}

} // namespace

void Quorbel::drawBlueSection()
{
    drawTeamSection(*this, kBlueTexts);
}

void Quorbel::drawOrangeSection()
{
    drawTeamSection(*this, kOrangeTexts);
}
