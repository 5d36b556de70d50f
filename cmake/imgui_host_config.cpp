// The modding host's Dear ImGui configuration, checked where it is built: a
// style of 49 colours, the stock ones up to the check mark, then the host's
// own, then every later stock colour one place further on. A tree that is
// not patched so (scripts/patch-host-imgui.sh) does not compile.
#include <imgui.h>

static_assert(IMGUI_VERSION_NUM == 17500, "the host's Dear ImGui is 1.75");
static_assert(ImGuiCol_COUNT == 49, "the host's style has 49 colours");
static_assert(ImGuiCol_CheckMark == 18, "the stock colours up to the check mark keep their places");
static_assert(ImGuiCol_HostAccent == 19, "the host's own colour comes right after the check mark");
static_assert(ImGuiCol_SliderGrab == 20, "every later stock colour is one place further on");
static_assert(ImGuiCol_ModalWindowDimBg == ImGuiCol_COUNT - 1, "the last stock colour is last");
