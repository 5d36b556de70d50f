/*
 * Implements TestHost and the handle check used by the tests. The constructor points a Host at the
 * folder holding the Quorbel module, turns journal recording on and routes each sink into the out,
 * errors or logs vectors, dropping notes. Tests load through host.load, drive lines through the
 * host's console, and read back the SDK calls from a mark using since, texts and only.
 * unloadAndCheck ends a test by requiring no live handle and the module out of memory. balanced
 * replays a slice of the journal to check that acquires and releases pair up.
 */
#include "host_fixture.h"

#include <map>
#include <set>

namespace ostrevin_host {
namespace testing {

namespace {

std::string moduleFolder()
{
    const std::string module = QUORBEL_MODULE;
    // Keeps everything before the last slash; for a path with no slash, find_last_of gives npos
    // and substr(0, npos) returns the whole path.
    return module.substr(0, module.find_last_of('/'));
}

} // namespace

TestHost::TestHost() : host(moduleFolder()), plugins(host.plugins), console(&host.console)
{
    // Recording starts before anything is loaded, so the journal holds every SDK call from the
    // first load on.
    sdk().journal.setRecording(true);
    Host::Sinks sinks;
    sinks.out = [this](const std::string& line) { out.push_back(line); };
    sinks.err = [this](const std::string& message) { errors.push_back(message); };
    sinks.note = [](const std::string&) {};
    sinks.log = [this](OwnerId, const std::string& line) { logs.push_back(line); };
    sinks.pluginError = [this](OwnerId, const std::string& message) { errors.push_back(message); };
    host.setSinks(sinks);
}

void TestHost::unloadAndCheck()
{
    plugins.unloadAll();
    // Whatever a test did, nothing of a plugin outlives its unload.
    EXPECT_EQ(sdk().handles.liveCount(), 0u) << "handles alive after every plugin was unloaded";
    EXPECT_FALSE(Module::isLoaded(QUORBEL_MODULE)) << "the module stayed in memory";
}

LoadedPlugin* TestHost::loadQuorbel()
{
    std::string error;
    LoadedPlugin* p = host.load(QUORBEL_MODULE, &error);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

bool TestHost::run(const std::string& line)
{
    return host.console.runLine(line);
}

bool TestHost::runLines(const std::vector<std::string>& lines)
{
    bool ok = true;
    // run is called before the && so every line runs even after one fails; written as ok &&
    // run(l), short-circuiting would skip the remaining lines.
    for (const std::string& l : lines) ok = run(l) && ok;
    return ok;
}

std::vector<JournalEntry> TestHost::since(std::size_t from) const
{
    const auto& all = sdk().journal.entries();
    // A mark larger than the journal is clamped to its size, so since(100) on 40 entries returns
    // nothing instead of starting past the end.
    return std::vector<JournalEntry>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

std::vector<std::string> TestHost::texts(const std::vector<JournalEntry>& entries)
{
    std::vector<std::string> t;
    for (const JournalEntry& e : entries) t.push_back(e.text());
    return t;
}

std::vector<JournalEntry> TestHost::only(const std::vector<JournalEntry>& entries, const std::vector<std::string>& ops)
{
    std::set<std::string> want(ops.begin(), ops.end());
    std::vector<JournalEntry> kept;
    for (const JournalEntry& e : entries)
        if (want.count(e.op)) kept.push_back(e);
    return kept;
}

const Car& TestHost::carOf(const std::string& player)
{
    PlayerRecord* r = sdk().match.findByName(player);
    // Static, so the reference returned on failure outlives the call and callers can still read a
    // default Car.
    static const Car none{};
    if (!r || !r->car) {
        ADD_FAILURE() << player << " has no car";
        return none;
    }
    return *r->car;
}

::testing::AssertionResult balanced(const std::vector<JournalEntry>& entries, int maxCvarsAlive)
{
    // Replays the entries in order: acquire adds a handle, release must remove one that is alive,
    // and any other entry naming a nonzero handle must name a live one; CVarManager and Game
    // handles are exempt from that check.
    std::set<HandleId> alive;
    int cvars = 0;
    for (const JournalEntry& e : entries) {
        if (e.op == "acquire") {
            alive.insert(e.handle);
            // cvars counts live CVar handles; with maxCvarsAlive 1, two acquires without a release
            // between them fail on the second.
            if (e.kind == HandleKind::CVar && ++cvars > maxCvarsAlive)
                return ::testing::AssertionFailure() << "more than " << maxCvarsAlive
                                                     << " CVarWrapper alive at " << e.text();
        } else if (e.op == "release") {
            // erase returns 0 for a handle that is not alive, so a double release, or a release of
            // a handle never seen, fails.
            if (!alive.erase(e.handle))
                return ::testing::AssertionFailure() << "released a handle it did not acquire: " << e.text();
            if (e.kind == HandleKind::CVar) --cvars;
        } else if (e.handle != 0 && !alive.count(e.handle) && e.kind != HandleKind::CVarManager &&
                   e.kind != HandleKind::Game) {
            return ::testing::AssertionFailure() << "used a handle that is not alive: " << e.text();
        }
    }
    // Handles still alive at the end of the slice count as leaks.
    if (!alive.empty())
        return ::testing::AssertionFailure() << alive.size() << " handles acquired and never released";
    return ::testing::AssertionSuccess();
}

} // namespace testing
} // namespace ostrevin_host
