// The members of Ostrevin::Plugin::OstrevinPlugin and the destructor of
// Ostrevin::Plugin::PluginSettingsWindow (with it, that class's virtual table
// and type information). Every plugin module compiles this file, so that the
// module contains both classes and exports the first.
#include "plugin.h"

#include <utility>

namespace Ostrevin {
namespace Plugin {

// One shared empty body: a plugin overrides what it needs.
void OstrevinPlugin::onLoad() {}
void OstrevinPlugin::onUnload() {}

OstrevinPlugin::OstrevinPlugin() {}
OstrevinPlugin::OstrevinPlugin(const OstrevinPlugin& other) : cvars(other.cvars), game(other.game) {}
OstrevinPlugin::OstrevinPlugin(OstrevinPlugin&& other) noexcept
    : cvars(std::move(other.cvars)), game(std::move(other.game)) {}

OstrevinPlugin& OstrevinPlugin::operator=(const OstrevinPlugin& other)
{
    cvars = other.cvars;
    game = other.game;
    return *this;
}

OstrevinPlugin& OstrevinPlugin::operator=(OstrevinPlugin&& other) noexcept
{
    cvars = std::move(other.cvars);
    game = std::move(other.game);
    return *this;
}

OstrevinPlugin::~OstrevinPlugin()
{
    // Members would go in reverse order anyway; spelled out because the host
    // relies on it: the game service is released before the console.
    game.reset();
    cvars.reset();
}

// Nothing to release: the interface has no data. Defined here, out of line,
// so that the virtual table and type information are made in this file.
PluginSettingsWindow::~PluginSettingsWindow() {}

} // namespace Plugin
} // namespace Ostrevin
