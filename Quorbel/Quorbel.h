// Quorbel: changes the size of the cars, team by team.
//
// For blue and for orange the player switches the effect on or off and picks
// a scale. On the match's countdown and whenever a car is added, the plugin
// gives each car of a switched-on team that scale and a mass from a fixed
// table, and logs a line per car. The settings live in four console
// variables; the settings panel and the console command "change_quorbel"
// work on them.
#pragma once

#include <ostrevin/sdk.h>

#include <cstdint>
#include <string>

class Quorbel : public Ostrevin::Plugin::OstrevinPlugin, public Ostrevin::Plugin::PluginSettingsWindow {
public:
    // OstrevinPlugin: registers the variables, the command and the hooks.
    void onLoad() override;

    // PluginSettingsWindow: the panel.
    void drawSettings() override;
    std::string settingsTitle() override;
    void bindUiContext(std::uintptr_t context) override;

    /// Bound to both game-event hooks; the event's text is not looked at.
    void onMatchEvent(std::string eventName);

    /// The scale pass. Without force, the cars of a switched-on team get
    /// that team's scale; other records are skipped. With force (after a
    /// switch was toggled in the panel), the cars of a switched-on team get
    /// its scale and every other car goes back to defaultScale. Every car
    /// changed gets its mass from massForScale.
    void applyScales(bool force);

    /// The mass for a scale, from the table keyed by the scale rounded to
    /// two decimals; writes the log line "QUORBEL - Set mass M for scale S".
    float massForScale(float scale);

    // Set at construction, never changed.
    int blueTeam = 0;
    int orangeTeam = 1;
    float minScale = 0.1f;
    float maxScale = 5.0f;
    float defaultScale = 1.0f;

private:
    void drawBlueSection();
    void drawOrangeSection();
};
