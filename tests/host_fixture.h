// A host for one test: the real plugin module loaded through the host's
// lifetime code, a console on the same state, and everything the plugin
// logs and every SDK call it makes captured.
#pragma once

#include "console.h"
#include "host.h"
#include "plugin_manager.h"
#include "sdk_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {

/// A Host on the Quorbel module's folder with the journal recording, whose
/// sinks capture what it says: for a fixture (HostFixture) or a test that
/// makes fresh hosts one after another.
class TestHost {
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    /// Loads the Quorbel module; fails the test when it does not load.
    LoadedPlugin* loadQuorbel();
    /// Unloads every plugin; fails the test when anything of them stays
    /// behind (a handle alive, the module in memory).
    void unloadAndCheck();

    /// Runs console lines; true when every one succeeded.
    bool run(const std::string& line);
    bool runLines(const std::vector<std::string>& lines);

    /// Journal entries from `mark` on (a mark is journal().size()).
    std::vector<JournalEntry> since(std::size_t mark) const;
    std::size_t mark() const { return sdk().journal.entries().size(); }
    /// The text of each entry, e.g. "CarWrapper#7.SetCarScale(2.000000)".
    static std::vector<std::string> texts(const std::vector<JournalEntry>& entries);
    /// Only the entries whose op is one of `ops`.
    static std::vector<JournalEntry> only(const std::vector<JournalEntry>& entries,
                                          const std::vector<std::string>& ops);

    /// A car's scale and mass by player name.
    const Car& carOf(const std::string& player);

    Host host;
    PluginManager& plugins;  ///< host.plugins
    Console* const console;  ///< &host.console
    std::vector<std::string> logs;    ///< plugin log lines
    std::vector<std::string> out;     ///< console output lines
    std::vector<std::string> errors;  ///< console and plugin errors (notes are dropped)
};

/// A test on a fresh TestHost, made before SetUp and gone after TearDown.
/// TearDown unloads the plugins and checks that nothing of them is left.
class HostFixture : public ::testing::Test, public TestHost {
protected:
    void SetUp() override {}
    void TearDown() override { unloadAndCheck(); }
};

/// True when the entries acquire and release handles in balance, and at no
/// time hold more than `maxAlive` CVarWrapper handles of the owner at once.
::testing::AssertionResult balanced(const std::vector<JournalEntry>& entries, int maxCvarsAlive = 1 << 30);

} // namespace testing
} // namespace ostrevin_host
