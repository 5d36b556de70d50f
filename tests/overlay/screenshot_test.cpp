// Pictures of the overlay: the PNG that `screenshot` writes, read back.
#include "host_fixture.h"
#include "overlay.h"
#include "ui_commands.h"
#include "gl_renderer.h"

#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace ostrevin_host {
namespace testing {
namespace {

// Decoded pixels row by row, four bytes (red, green, blue, alpha) each; if the file cannot be
// read, width and height stay 0 and rgba stays empty.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    ImU32 at(int x, int y) const
    {
        // Byte offset is (y * width + x) * 4, e.g. pixel (2, 1) of an 800-wide picture starts at
        // byte 3208; x and y must lie inside the picture. Packing with IM_COL32 lets pixels
        // compare directly with colours built the same way.
        const unsigned char* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        return IM_COL32(p[0], p[1], p[2], p[3]);
    }
};

Picture readPng(const std::string& path)
{
    Picture pic;
    int channels = 0;
    // Asking for 4 components makes stb_image return RGBA whatever the file holds; `channels` gets
    // the file's own count and is not used.
    unsigned char* data = stbi_load(path.c_str(), &pic.width, &pic.height, &channels, 4);
    if (data) {
        // The pixels are copied out so stb_image's buffer can be freed at once.
        pic.rgba.assign(data, data + std::size_t(pic.width) * std::size_t(pic.height) * 4);
        stbi_image_free(data);
    }
    return pic;
}

struct Size {
    int width, height;
};

// Lets gtest print a Size in failure messages as, e.g., 1280x720.
void PrintTo(const Size& p, std::ostream* os) { *os << p.width << "x" << p.height; }

class ScreenshotTest : public HostFixture, public ::testing::WithParamInterface<Size> {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        const Size size = GetParam();
        overlay = std::make_unique<Overlay>(plugins, size.width, size.height);
        // Each renderer the overlay makes draws off screen at the parameter's size, so the PNG
        // must come out at that size.
        overlay->makeRenderer = [size] { return makeOffscreenRenderer(size.width, size.height); };
        addUiCommands(*console, *overlay);
        // The process id and width in the name keep concurrent runs and the two sizes from sharing
        // one file.
        file = (std::filesystem::temp_directory_path() /
                ("quorbel-overlay-" + std::to_string(::getpid()) + "-" + std::to_string(size.width) + ".png"))
                   .string();
    }
    void TearDown() override
    {
        // Plugins are unloaded before the overlay is reset, as the overlay fixture requires.
        std::remove(file.c_str());
        plugins.unloadAll();
        overlay.reset();
        HostFixture::TearDown();
    }
    std::unique_ptr<Overlay> overlay;
    std::string file;
};

TEST_P(ScreenshotTest, ShowsThePanelAndTheCarsInTheirTeamsColours)
{
    ASSERT_NE(loadQuorbel(), nullptr);
    ASSERT_TRUE(runLines({"ui open Quorbel", "match create", "player add Ada blue", "player add Bo orange",
                          "player add Cy spectator", "quorbel_enabled_blue 1", "quorbel_scale_blue 1.5",
                          "countdown"}));
    // On failure, the first error the host recorded is shown.
    ASSERT_TRUE(run("screenshot " + file)) << (errors.empty() ? "" : errors[0]);

    const Picture pic = readPng(file);
    ASSERT_EQ(pic.width, GetParam().width);
    ASSERT_EQ(pic.height, GetParam().height);

    std::set<ImU32> colours;
    // Every third pixel in each direction is sampled; more than 20 distinct colours shows
    // something was drawn.
    for (int y = 0; y < pic.height; y += 3)
        for (int x = 0; x < pic.width; x += 3) colours.insert(pic.at(x, y));
    EXPECT_GT(colours.size(), 20u) << "the picture is (nearly) blank";

    // The panel's text shows: the window's text colour in its rows.
    const ImU32 text = IM_COL32(255, 255, 255, 255);
    ImGuiWindow* window = overlay->settingsWindow();
    ASSERT_NE(window, nullptr);
    int textPixels = 0;
    // Only the settings window's rectangle, from its Pos and Size, is scanned; over 500 opaque
    // white pixels there count as text.
    for (int y = int(window->Pos.y); y < int(window->Pos.y + window->Size.y); ++y)
        for (int x = int(window->Pos.x); x < int(window->Pos.x + window->Size.x); ++x)
            if (pic.at(x, y) == text) ++textPixels;
    EXPECT_GT(textPixels, 500) << "no text in the settings window";

    // Each car in its team's colour where the match view drew it, the blue
    // one half as long again as the others.
    const std::map<std::string, ImU32> expected = {{"Ada", IM_COL32(45, 120, 255, 255)},
                                                   {"Bo", IM_COL32(255, 140, 30, 255)},
                                                   {"Cy", IM_COL32(150, 150, 150, 255)}};
    ASSERT_EQ(overlay->cars().size(), 3u);
    for (const CarMark& car : overlay->cars()) {
        ASSERT_TRUE(expected.count(car.name)) << car.name;
        // The centre of each car's box is sampled, away from its edges.
        const int cx = int((car.min.x + car.max.x) / 2), cy = int((car.min.y + car.max.y) / 2);
        EXPECT_EQ(pic.at(cx, cy), expected.at(car.name)) << car.name;
    }
    // The first mark must be 1.5 times as wide as the second, matching quorbel_scale_blue 1.5;
    // this reads the first mark as the blue car.
    EXPECT_FLOAT_EQ(overlay->cars()[0].max.x - overlay->cars()[0].min.x,
                    1.5f * (overlay->cars()[1].max.x - overlay->cars()[1].min.x));
}

// Two sizes run every test; the name generator gives each instance a suffix like 1280x720.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenshotTest, ::testing::Values(Size{1280, 720}, Size{800, 600}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
} // namespace testing
} // namespace ostrevin_host
