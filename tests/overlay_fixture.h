// A test host with the overlay: its `ui` commands on the console. The
// overlay goes after the plugins, as its window is theirs.
#pragma once

#include "host_fixture.h"
#include "overlay.h"
#include "ui_commands.h"

#include <memory>

namespace ostrevin {
namespace testing {

class OverlayFixture : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        overlay = std::make_unique<Overlay>(plugins, 1280, 720);
        addUiCommands(*console, *overlay);
    }
    void TearDown() override
    {
        plugins.unloadAll();
        overlay.reset();
        HostFixture::TearDown();
    }

    std::unique_ptr<Overlay> overlay;
};

} // namespace testing
} // namespace ostrevin
