// Dear ImGui's configuration where the host compiles Dear ImGui from source
// (the Windows build, the modding host's Dear ImGui): a failed check of
// Dear ImGui's own (IM_ASSERT) throws, instead of ending the process, so
// that the host reports the panel that broke the rule and goes on. The
// throw leaves the stacks as they were before the step that was refused;
// the host's guard around a panel's drawing puts them back in order.
// imgui.h reads this before the tree's own imconfig.h, which it still reads.
#pragma once

// Throws std::runtime_error: "Dear ImGui's check failed: EXPR (FILE:LINE)".
[[noreturn]] void ostrevinImGuiCheckFailed(const char* expression, const char* file, int line);

#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : ostrevinImGuiCheckFailed(#_EXPR, __FILE__, __LINE__))
