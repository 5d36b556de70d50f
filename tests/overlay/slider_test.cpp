// The scale sliders are linear: a click or a drag that ends at a fraction of
// the slider's width writes the value at that fraction of the range, in
// every Dear ImGui release the plugin is built with. The mouse acts as a
// player's does, through the overlay's input.
#include "overlay_fixture.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

const float kMin = 0.1f, kMax = 5.0f;

class SliderTest : public OverlayFixture {
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        ASSERT_NE(loadQuorbel(), nullptr);
        ASSERT_TRUE(run("ui open Quorbel"));
        ASSERT_TRUE(run("ui frame"));
    }

    // The slider's frame, in pixels.
    ImRect frameOf(const std::string& label)
    {
        ImRect r;
        std::string error;
        EXPECT_TRUE(overlay->locate(label, &r, &error)) << error;
        return r;
    }

    // Where the slider's value is `fraction` of the range: Dear ImGui keeps
    // the grab (GrabMinSize wide) and 2 pixels of padding inside the frame,
    // so the values run from the centre of the leftmost grab to the centre
    // of the rightmost one.
    ImVec2 at(const ImRect& frame, float fraction)
    {
        const float inset = 2.0f + ImGui::GetStyle().GrabMinSize * 0.5f;
        const float left = frame.Min.x + inset, right = frame.Max.x - inset;
        return ImVec2(left + (right - left) * fraction, frame.GetCenter().y);
    }

    float scale(const char* variable) { return std::stof(sdk().cvars.find(variable)->value); }

    // The value the slider shows at `fraction`: the range at that point,
    // rounded to the slider's one decimal.
    static float expected(float fraction) { return std::round((kMin + (kMax - kMin) * fraction) * 10.0f) / 10.0f; }

    void press(ImVec2 where)
    {
        overlay->mouseMove(where);
        overlay->frame();
        overlay->mouseButton(true);
        overlay->frame();
    }
    void release()
    {
        overlay->mouseButton(false);
        overlay->frame();
        overlay->mouseMove(overlay->restingPlace());
        overlay->frame();
    }
};

// The value is rounded to the slider's one decimal, from where the mouse is
// to the pixel; one decimal step of tolerance covers both.
const float kStep = 0.1f + 1e-4f;

TEST_F(SliderTest, AClickAtAFractionOfTheWidthWritesThatFractionOfTheRange)
{
    ImGui::SetCurrentContext(overlay->context());
    for (const char* team : {"blue", "orange"}) {
        const std::string label = std::string("Scale for ") + team;
        const std::string variable = std::string("quorbel_scale_") + team;
        for (float fraction : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f}) {
            const ImRect frame = frameOf(label);
            press(at(frame, fraction));
            release();
            EXPECT_NEAR(scale(variable.c_str()), expected(fraction), kStep)
                << label << " clicked at " << fraction << " of its width";
        }
    }
}

TEST_F(SliderTest, ADragEndsAtTheValueUnderTheMouseAndPassesThroughTheValuesOnTheWay)
{
    ImGui::SetCurrentContext(overlay->context());
    const ImRect frame = frameOf("Scale for blue");
    press(at(frame, 0.2f));
    EXPECT_NEAR(scale("quorbel_scale_blue"), expected(0.2f), kStep);
    for (float fraction : {0.3f, 0.4f, 0.6f, 0.8f}) {
        overlay->mouseMove(at(frame, fraction));
        overlay->frame();
        EXPECT_NEAR(scale("quorbel_scale_blue"), expected(fraction), kStep) << "dragged to " << fraction;
    }
    release();
    EXPECT_NEAR(scale("quorbel_scale_blue"), expected(0.8f), kStep);

    // And back, to below the middle.
    press(at(frame, 0.8f));
    overlay->mouseMove(at(frame, 0.35f));
    overlay->frame();
    release();
    EXPECT_NEAR(scale("quorbel_scale_blue"), expected(0.35f), kStep);
    EXPECT_EQ(sdk().cvars.find("quorbel_scale_orange")->value, "1.0") << "the other slider moved";
}

TEST_F(SliderTest, TheGrabStandsAtTheValuesFractionOfTheWidth)
{
    // The grab is drawn in the grab colour inside the slider's frame; its
    // centre is where a click would give the value it shows.
    ImGui::SetCurrentContext(overlay->context());
    const ImU32 grab = ImGui::GetColorU32(ImGuiCol_SliderGrab);
    for (const char* value : {"0.1", "1.0", "2.5", "4.0", "5.0"}) {
        ASSERT_TRUE(run(std::string("quorbel_scale_blue ") + value));
        ASSERT_TRUE(run("ui frame"));
        const ImRect frame = frameOf("Scale for blue");
        ImRect found(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : overlay->settingsWindow()->DrawList->VtxBuffer)
            if (v.col == grab && frame.Contains(v.pos)) found.Add(v.pos);
        ASSERT_LT(found.Min.x, found.Max.x) << "no grab drawn at " << value;
        const float fraction = (std::stof(value) - kMin) / (kMax - kMin);
        EXPECT_NEAR(found.GetCenter().x, at(frame, fraction).x, 1.5f) << "the grab for " << value;
    }
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
