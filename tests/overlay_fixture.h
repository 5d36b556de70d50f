// A test host with the overlay: its `ui` commands on the console. The
// overlay goes after the plugins, as its window is theirs.
#pragma once

#include "host_fixture.h"
#include "overlay.h"
#include "ui_commands.h"

#include <memory>

namespace ostrevin_host {
namespace testing {

/// An overlay of 1280 by 720 on the host's plugins, its `ui` commands on
/// the host's console. Unload the plugins before it goes.
inline std::unique_ptr<Overlay> addOverlay(TestHost& host)
{
    auto overlay = std::make_unique<Overlay>(host.plugins, 1280, 720);
    addUiCommands(*host.console, *overlay);
    return overlay;
}

class OverlayFixture : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        overlay = addOverlay(*this);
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
} // namespace ostrevin_host
