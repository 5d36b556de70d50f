// The layout that the host and the module share, read off the built module:
// its exported OstrevinPlugin members run on raw memory, and the object that
// getPlugin hands out, taken apart by its own virtual tables and type
// information. Nothing here takes the layout from the SDK's headers.
#include "allocation_probe.h"
#include "host_fixture.h"
#include "imgui_context.h"

#include <imgui.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <new>
#include <typeinfo>

namespace ostrevin_host {
namespace testing {
namespace {

// What the host expects of OstrevinPlugin: a virtual table pointer, then
// `cvars`, then `game`, 40 bytes in all.
struct ExpectedBase {
    const void* vptr;
    std::shared_ptr<CVarManagerWrapper> cvars;
    std::shared_ptr<GameWrapper> game;
};
const std::size_t kBaseSize = 40;

#define BASE "N8Ostrevin6Plugin14OstrevinPlugin"

class BoundaryLayoutTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        std::string error;
        ASSERT_TRUE(module.open(QUORBEL_MODULE, &error)) << error;
    }
    void TearDown() override
    {
        module.close();
        HostFixture::TearDown();
    }

    template <typename F> F fn(const char* name)
    {
        void* p = module.symbol(name);
        EXPECT_NE(p, nullptr) << name << " is not exported";
        return reinterpret_cast<F>(p);
    }

    // A share that notes its release in `released`, pointing at `at`.
    template <typename T> std::shared_ptr<T> share(std::uintptr_t at, const char* name)
    {
        std::shared_ptr<void> owner(nullptr, [this, name](void*) { released.push_back(name); });
        return std::shared_ptr<T>(owner, reinterpret_cast<T*>(at));
    }

    const void* vtableSlot0() { return static_cast<const char*>(module.symbol("_ZTV" BASE "E")) + 16; }

    Module module;
    std::vector<std::string> released;
};

TEST_F(BoundaryLayoutTest, OstrevinPluginIsFortyBytesVtableCvarsGame)
{
    auto construct = fn<void (*)(void*)>("_Z" BASE "C1Ev");
    alignas(16) unsigned char raw[64];
    std::memset(raw, 0xAB, sizeof raw);
    construct(raw);
    const void* vptr;
    std::memcpy(&vptr, raw, sizeof vptr);
    EXPECT_EQ(vptr, vtableSlot0()) << "the virtual table pointer is not first";
    for (std::size_t i = 8; i < kBaseSize; ++i) EXPECT_EQ(raw[i], 0) << "byte " << i << " of two empty handles";
    for (std::size_t i = kBaseSize; i < sizeof raw; ++i) EXPECT_EQ(raw[i], 0xAB) << "byte " << i << " was written";
    fn<void (*)(void*)>("_Z" BASE "D1Ev")(raw);
}

TEST_F(BoundaryLayoutTest, CopyAndMoveConstructionShareAndTakeBothHandles)
{
    ExpectedBase source{vtableSlot0(), share<CVarManagerWrapper>(0x1000, "cvars"), share<GameWrapper>(0x2000, "game")};
    alignas(ExpectedBase) unsigned char copyRaw[sizeof(ExpectedBase)];
    fn<void (*)(void*, const void*)>("_Z" BASE "C1ERKS1_")(copyRaw, &source);
    ExpectedBase& copy = *reinterpret_cast<ExpectedBase*>(copyRaw);
    EXPECT_EQ(copy.vptr, vtableSlot0());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.cvars.get()), 0x1000u) << "cvars is not at offset 8";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.game.get()), 0x2000u) << "game is not at offset 24";
    EXPECT_EQ(source.cvars.use_count(), 2);
    EXPECT_EQ(source.game.use_count(), 2);

    alignas(ExpectedBase) unsigned char movedRaw[sizeof(ExpectedBase)];
    fn<void (*)(void*, void*)>("_Z" BASE "C1EOS1_")(movedRaw, &copy);
    ExpectedBase& moved = *reinterpret_cast<ExpectedBase*>(movedRaw);
    EXPECT_FALSE(copy.cvars) << "a move leaves the source empty";
    EXPECT_FALSE(copy.game);
    EXPECT_EQ(moved.cvars, source.cvars);
    EXPECT_EQ(moved.game, source.game);
    EXPECT_EQ(source.cvars.use_count(), 2);

    auto destroy = fn<void (*)(void*)>("_Z" BASE "D1Ev");
    destroy(movedRaw);
    destroy(copyRaw);
    EXPECT_EQ(source.cvars.use_count(), 1);
    EXPECT_TRUE(released.empty());
}

TEST_F(BoundaryLayoutTest, AssignmentGoesMemberByMemberCvarsFirstAndTheDestructorReleasesGameFirst)
{
    auto construct = fn<void (*)(void*)>("_Z" BASE "C1Ev");
    auto copyAssign = fn<void* (*)(void*, const void*)>("_Z" BASE "aSERKS1_");
    auto moveAssign = fn<void* (*)(void*, void*)>("_Z" BASE "aSEOS1_");
    auto destroy = fn<void (*)(void*)>("_Z" BASE "D1Ev");

    alignas(ExpectedBase) unsigned char raw[sizeof(ExpectedBase)];
    construct(raw);
    ExpectedBase& target = *reinterpret_cast<ExpectedBase*>(raw);
    target.cvars = share<CVarManagerWrapper>(0x1, "old cvars");
    target.game = share<GameWrapper>(0x2, "old game");

    ExpectedBase first{vtableSlot0(), share<CVarManagerWrapper>(0x3, "cvars 1"), share<GameWrapper>(0x4, "game 1")};
    EXPECT_EQ(copyAssign(raw, &first), raw);
    EXPECT_EQ(released, (std::vector<std::string>{"old cvars", "old game"}));
    EXPECT_EQ(target.cvars, first.cvars);
    EXPECT_EQ(target.game, first.game);

    ExpectedBase second{vtableSlot0(), share<CVarManagerWrapper>(0x5, "cvars 2"), share<GameWrapper>(0x6, "game 2")};
    first = ExpectedBase{};  // the target holds the last shares of the first pair
    released.clear();
    EXPECT_EQ(moveAssign(raw, &second), raw);
    EXPECT_EQ(released, (std::vector<std::string>{"cvars 1", "game 1"}));
    EXPECT_FALSE(second.cvars) << "a move assignment leaves the source empty";
    EXPECT_FALSE(second.game);

    released.clear();
    destroy(raw);
    EXPECT_EQ(released, (std::vector<std::string>{"game 2", "cvars 2"})) << "game goes before cvars";
}

TEST_F(BoundaryLayoutTest, OstrevinPluginsVirtualTableIsOnLoadThenOnUnloadWithoutADestructor)
{
    const void* const* slots = static_cast<const void* const*>(vtableSlot0());
    EXPECT_EQ(slots[0], module.symbol("_Z" BASE "6onLoadEv"));
    EXPECT_EQ(slots[1], module.symbol("_Z" BASE "8onUnloadEv"));
    // A virtual destructor would come with a deleting destructor, exported
    // with the class, and two more slots.
    EXPECT_EQ(module.symbol("_Z" BASE "D0Ev"), nullptr) << "OstrevinPlugin has a virtual destructor";
    Dl_info info;
    ElfW(Sym)* symbol = nullptr;
    ASSERT_NE(dladdr1(module.symbol("_ZTV" BASE "E"), &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT), 0);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->st_size, 4 * sizeof(void*)) << "offset to top, type information, onLoad, onUnload";
}

TEST_F(BoundaryLayoutTest, TheModulesObjectIsOstrevinPluginThenPluginSettingsWindowThenItsFields)
{
    allocations::startRecording();
    const auto& instance =
        *reinterpret_cast<const std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin>*>(fn<std::uintptr_t (*)()>("getPlugin")());
    allocations::stopRecording();
    const unsigned char* object = reinterpret_cast<const unsigned char*>(instance.get());
    ASSERT_NE(object, nullptr);

    // Its type, from its own virtual table: two public, non-virtual bases,
    // OstrevinPlugin at 0 and PluginSettingsWindow at 40.
    const void* vptr;
    std::memcpy(&vptr, object, sizeof vptr);
    const auto* type = static_cast<const std::type_info* const*>(vptr)[-1];
    EXPECT_STREQ(type->name(), "7Quorbel");
    const auto* vmi = dynamic_cast<const abi::__vmi_class_type_info*>(type);
    ASSERT_NE(vmi, nullptr) << "not a class with several bases";
    ASSERT_EQ(vmi->__base_count, 2u);
    const char* names[] = {"N8Ostrevin6Plugin14OstrevinPluginE", "N8Ostrevin6Plugin20PluginSettingsWindowE"};
    const long offsets[] = {0, 40};
    for (unsigned i = 0; i < 2; ++i) {
        const abi::__base_class_type_info& base = vmi->__base_info[i];
        EXPECT_STREQ(base.__base_type->name(), names[i]) << "base " << i;
        EXPECT_EQ(base.__offset(), offsets[i]) << names[i];
        EXPECT_TRUE(base.__is_public_p()) << names[i];
        EXPECT_FALSE(base.__is_virtual_p()) << names[i];
    }

    // The five fields after the PluginSettingsWindow part; 72 bytes in all.
    EXPECT_EQ(allocations::sizeAllocatedAt(object), 72u);
    int teams[2];
    float scales[3];
    std::memcpy(teams, object + 48, sizeof teams);
    std::memcpy(scales, object + 56, sizeof scales);
    EXPECT_EQ(teams[0], 0) << "blueTeam";
    EXPECT_EQ(teams[1], 1) << "orangeTeam";
    EXPECT_EQ(scales[0], 0.1f) << "minScale";
    EXPECT_EQ(scales[1], 5.0f) << "maxScale";
    EXPECT_EQ(scales[2], 1.0f) << "defaultScale";
    fn<void (*)()>("deleteMe")();
}

TEST_F(BoundaryLayoutTest, PluginSettingsWindowsSlotsAreDestructorDrawSettingsSettingsTitleBindUiContext)
{
    // Loaded by the host, so that the panel has its services.
    LoadedPlugin* plugin = loadQuorbel();
    ASSERT_NE(plugin, nullptr);
    void* panel = reinterpret_cast<unsigned char*>(plugin->object.get()) + 40;
    void* const* slots;
    std::memcpy(&slots, panel, sizeof slots);
    // The Itanium ABI gives a virtual destructor two slots (complete and
    // deleting); the three operations follow.
    using Draw = void (*)(void*);
    using Title = void (*)(std::string*, void*);  // the result is built where the first argument points
    using Bind = void (*)(void*, std::uintptr_t);

    alignas(std::string) unsigned char titleRaw[sizeof(std::string)];
    reinterpret_cast<Title>(slots[3])(reinterpret_cast<std::string*>(titleRaw), panel);
    std::string& title = *reinterpret_cast<std::string*>(titleRaw);
    EXPECT_EQ(title, "Quorbel");
    title.~basic_string();

    // Bound to a context of ours, the panel draws into our window.
    HeadlessContext ui(ImVec2(800, 600));
    ContextScope scope(ui.get());
    reinterpret_cast<Bind>(slots[4])(panel, reinterpret_cast<std::uintptr_t>(ui.get()));
    ImGui::NewFrame();
    ImGui::Begin("layout");
    const ImVec2 before = ImGui::GetCursorPos();
    reinterpret_cast<Draw>(slots[2])(panel);
    const ImVec2 after = ImGui::GetCursorPos();
    ImGui::End();
    ImGui::EndFrame();
    EXPECT_GT(after.y, before.y + 100.0f) << "drawSettings drew nothing into the bound context";
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
