// The one reader of a module's exports record: what it finds in a sound
// plugin, in a module without a record and in one built for another
// interface, as the plugin manager and the validator both read them.
#include "exports.h"
#include "module_loader.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrevin_host {
namespace testing {
namespace {

struct Opened {
    Module module;
    ExportsReading reading;
    explicit Opened(const char* path)
    {
        std::string error;
        EXPECT_TRUE(module.open(path, &error)) << error;
        reading = readExports(module);
    }
};

TEST(ExportsReaderTest, ASoundPluginPassesEveryRule)
{
    const Opened q(QUORBEL_MODULE);
    const ExportsReading& r = q.reading;
    EXPECT_EQ(r.fault(), ExportsReading::Sound);
    EXPECT_TRUE(r.hasRecord && r.abiMatches() && r.textsSound && r.entriesInside);
    EXPECT_TRUE(r.paddingZero && r.defaultKind && r.getPluginExported && r.deleteMeExported);
    EXPECT_EQ(r.className, "Quorbel");
    EXPECT_EQ(r.title, "This plugins lets you change the scale of all the cars in the lobby");
    EXPECT_EQ(r.version, "1.0.0.374");
    EXPECT_NE(r.sourcePath.find("Quorbel/Quorbel.cpp"), std::string::npos) << r.sourcePath;
    EXPECT_EQ(reinterpret_cast<void*>(r.record.getPluginFn), q.module.symbol("getPlugin"));
    EXPECT_EQ(reinterpret_cast<void*>(r.record.deleteMeFn), q.module.symbol("deleteMe"));
}

TEST(ExportsReaderTest, AModuleWithoutARecordHasNone)
{
    const Opened m(NOTAPLUGIN_MODULE);
    EXPECT_EQ(m.reading.fault(), ExportsReading::NoRecord);
    EXPECT_FALSE(m.reading.hasRecord);
    EXPECT_FALSE(m.reading.abiMatches());
    EXPECT_TRUE(m.reading.className.empty());
}

TEST(ExportsReaderTest, ARecordForAnotherInterfaceIsReadButRefused)
{
    const Opened m(WRONGABI_MODULE);
    const ExportsReading& r = m.reading;
    EXPECT_EQ(r.fault(), ExportsReading::OtherInterface);
    EXPECT_EQ(r.record.abiVersion, 94);
    EXPECT_FALSE(r.abiMatches());
    // Its texts and entry points are in the module; its entry points are
    // not the module's exported getPlugin and deleteMe.
    EXPECT_TRUE(r.textsSound);
    EXPECT_EQ(r.className, "WrongAbi");
    EXPECT_TRUE(r.entriesInside);
    EXPECT_FALSE(r.getPluginExported);
    EXPECT_FALSE(r.deleteMeExported);
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
