// A test host with the overlay and the test module `clock` loaded
// (tests/fixtures/clock.cpp): timers on the game clock, console lines run
// from each kind of plugin code, and variables with change callbacks.
#pragma once

#include "overlay_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {

/// The clock module, beside the other test modules.
inline std::string clockModule()
{
    return (std::filesystem::path(HOOKNAMES_MODULE).parent_path() / (std::string("clock") + Module::suffix())).string();
}

/// Console lines to run one after another, and what the plugin logs and the
/// console reports for them.
struct ClockCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> logs;
    std::vector<std::string> errors;  ///< every error, in order; any fails its line
};

inline void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class ClockFixture : public OverlayFixture {
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        std::string error;
        clock = host.load(clockModule(), &error);
        ASSERT_NE(clock, nullptr) << error;
        logs.clear();
    }

    /// Runs the case's lines: each fails exactly when it reported an error.
    void runCase(const ClockCase& c)
    {
        for (const std::string& line : c.lines) {
            const std::size_t before = errors.size();
            const bool ok = run(line);
            EXPECT_EQ(ok, errors.size() == before) << line;
        }
        EXPECT_EQ(logs, c.logs);
        EXPECT_EQ(errors, c.errors);
    }

    LoadedPlugin* clock = nullptr;
};

} // namespace testing
} // namespace ostrevin_host
