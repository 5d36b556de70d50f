// The members of Ostrevin::Plugin::OstrevinPlugin. Every plugin module
// compiles this file, so that the module contains and exports the class.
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

} // namespace Plugin
} // namespace Ostrevin
