// The module's exports as the loader finds them: the record's bytes at
// their offsets, and the getPlugin / deleteMe protocol on the shared handle.
#include "allocation_probe.h"
#include "host_fixture.h"
#include "quorbel_version.h"

#include <cstring>

namespace ostrevin_host {
namespace testing {
namespace {

using Ostrevin::Plugin::OstrevinPlugin;
// getPlugin returns the address of the module's own handle as an integer, and the tests read that
// handle in place through this type, so they see what deleteMe does to it.
typedef std::shared_ptr<OstrevinPlugin> Instance;

class ExportsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        std::string error;
        ASSERT_TRUE(module.open(QUORBEL_MODULE, &error)) << error;
        // Either lookup may give null; the two ASSERTs below stop the test before a null entry
        // point could be called.
        getPlugin = reinterpret_cast<std::uintptr_t (*)()>(module.symbol("getPlugin"));
        deleteMe = reinterpret_cast<void (*)()>(module.symbol("deleteMe"));
        ASSERT_NE(getPlugin, nullptr);
        ASSERT_NE(deleteMe, nullptr);
    }
    void TearDown() override
    {
        module.close();
        HostFixture::TearDown();
    }

    // Copies sizeof(T) bytes from the given byte offset of the exports record, so no field needs
    // aligned access. For example, field<const char*>(16) reads bytes 16 to 23 as a pointer. The
    // symbol must exist, which the record test asserts first.
    template <typename T> T field(std::size_t offset) const
    {
        T value;
        std::memcpy(&value, static_cast<const unsigned char*>(module.symbol("exports")) + offset, sizeof value);
        return value;
    }

    /// getPlugin, watching the object it makes being freed.
    const Instance& getWatchedPlugin()
    {
        // Recording covers only the getPlugin call, so the allocation found at the object's
        // address is the one made for the object.
        allocations::startRecording();
        const Instance& instance = *reinterpret_cast<const Instance*>(getPlugin());
        allocations::stopRecording();
        madeSize = allocations::sizeAllocatedAt(instance.get());
        allocations::watchFree(instance.get());
        return instance;
    }
    /// The object was freed, and freed whole: with the size it was made with
    /// (the whole Quorbel's, more than its OstrevinPlugin part's), as only
    /// its own deleting destructor frees it.
    ::testing::AssertionResult freedWhole() const
    {
        if (!allocations::freed()) return ::testing::AssertionFailure() << "the object was not freed";
        // Fails when the object was not freed, or was freed with a size other than the one it was
        // made with. The first condition also rejects a madeSize no bigger than the OstrevinPlugin
        // part, so a 72-byte object freed with 72 passes, and one freed with 40 fails.
        if (madeSize <= sizeof(OstrevinPlugin) || allocations::freedSize() != madeSize)
            return ::testing::AssertionFailure() << "made with " << madeSize << " bytes, freed with "
                                                 << allocations::freedSize();
        return ::testing::AssertionSuccess();
    }

    Module module;
    // Stays 0 until getWatchedPlugin runs, and with 0 freedWhole always fails.
    std::size_t madeSize = 0;
    std::uintptr_t (*getPlugin)() = nullptr;
    void (*deleteMe)() = nullptr;
};

TEST_F(ExportsTest, RecordHoldsEveryFieldAtItsOffset)
{
    ASSERT_NE(module.symbol("exports"), nullptr);
    // Offset 0 holds the interface version, 4 bytes of zero follow, then four text pointers at 8,
    // 16, 24 and 32, an int32 1 at 40 with zero at 44, and the two entry points at 48 and 56.
    EXPECT_EQ(field<std::int32_t>(0), 95);
    EXPECT_EQ(field<std::int32_t>(4), 0);
    const std::string source = field<const char*>(8);
    EXPECT_EQ(source.front(), '/') << source;
    EXPECT_NE(source.find("Quorbel/Quorbel.cpp"), std::string::npos) << source;
    EXPECT_STREQ(field<const char*>(16), "Quorbel");
    EXPECT_STREQ(field<const char*>(24), "This plugins lets you change the scale of all the cars in the lobby");
    EXPECT_STREQ(field<const char*>(32), QUORBEL_VERSION_TEXT);
    EXPECT_EQ(field<std::int32_t>(40), 1);
    EXPECT_EQ(field<std::int32_t>(44), 0);
    EXPECT_EQ(field<void*>(48), module.symbol("getPlugin"));
    EXPECT_EQ(field<void*>(56), module.symbol("deleteMe"));
    // Each text must point into the module's own image, not into memory that outlives or predates
    // it.
    for (std::size_t offset : {8, 16, 24, 32})
        EXPECT_TRUE(module.contains(field<const char*>(offset))) << "text at offset " << offset << " is not in the module";
}

TEST_F(ExportsTest, GetPluginReturnsOneAddressAndMakesOneObject)
{
    const std::uintptr_t first = getPlugin();
    const std::uintptr_t second = getPlugin();
    // The same address on both calls shows the handle is one module-wide object, not a fresh
    // allocation per call.
    ASSERT_EQ(first, second);
    EXPECT_TRUE(module.contains(reinterpret_cast<void*>(first)));
    const Instance& instance = *reinterpret_cast<const Instance*>(first);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance.use_count(), 1) << "the module is the only owner";
    EXPECT_FALSE(instance->cvars);
    EXPECT_FALSE(instance->game);
    OstrevinPlugin* object = instance.get();
    // The handle is already filled, so this call must leave the existing object in place.
    getPlugin();
    EXPECT_EQ(instance.get(), object) << "a second getPlugin made a new object";
    deleteMe();
}

TEST_F(ExportsTest, DeleteMeIsIdempotentAndSafeBeforeGetPlugin)
{
    // The handle is still empty here, so deleteMe must do nothing.
    deleteMe();  // nothing to delete yet
    const Instance& instance = getWatchedPlugin();
    ASSERT_TRUE(instance);
    deleteMe();
    // The reference still names the module's handle, so this shows deleteMe reset it.
    EXPECT_FALSE(instance);
    EXPECT_TRUE(freedWhole());
    const std::size_t before = mark();
    deleteMe();
    // An empty journal since the mark means the second call touched nothing.
    EXPECT_TRUE(since(before).empty()) << "a second deleteMe did something";
}

TEST_F(ExportsTest, HostShareKeepsTheObjectAliveAfterDeleteMe)
{
    const Instance& instance = getWatchedPlugin();
    // The copy makes two owners, so deleteMe only drops the module's share and the object survives
    // until reset.
    Instance hostShare = instance;
    deleteMe();
    EXPECT_FALSE(instance) << "pluginInstance must be empty after deleteMe";
    EXPECT_EQ(hostShare.use_count(), 1);
    EXPECT_FALSE(allocations::freed()) << "destroyed while the host held a share";
    hostShare.reset();
    EXPECT_TRUE(freedWhole()) << "the host's release did not destroy it whole";
}

TEST_F(ExportsTest, GetPluginAfterDeleteMeMakesAFreshObjectAtTheSameAddress)
{
    const std::uintptr_t address = getPlugin();
    // Non-const, so the test can fill the handles as a host does.
    Instance& instance = *reinterpret_cast<Instance*>(address);
    // Fill the first object's handles, as a host does, then let it go.
    SdkState& s = sdk();
    OwnerId owner = s.addOwner("probe");
    instance->cvars = s.makeConsoleService(owner);
    instance->game = s.makeGameService(owner);
    // Holding the first object keeps its memory in use, so the new object cannot take its address
    // and EXPECT_NE tells them apart.
    Instance keep = instance;  // to tell the two objects apart
    deleteMe();
    EXPECT_EQ(getPlugin(), address);
    ASSERT_TRUE(instance);
    EXPECT_NE(instance.get(), keep.get());
    EXPECT_FALSE(instance->cvars) << "a new object starts with empty handles";
    EXPECT_FALSE(instance->game);
    keep.reset();
    // Frees the second object, made by the getPlugin above, before the module closes.
    deleteMe();
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
