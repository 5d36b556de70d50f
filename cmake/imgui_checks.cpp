// The handler of Dear ImGui's failed checks (cmake/imgui_checks.h).
#include <stdexcept>
#include <string>

// Builds the message the header promises and throws it; the caller unwinds instead of the process
// ending.
void ostrevinImGuiCheckFailed(const char* expression, const char* file, int line)
{
    std::string where = file;
    // Keeps only the file's name, cut at the last slash of either kind: "src\imgui\imgui.cpp"
    // gives "imgui.cpp".
    const std::size_t slash = where.find_last_of("/\\");
    if (slash != std::string::npos) where = where.substr(slash + 1);
    throw std::runtime_error("Dear ImGui's check failed: " + std::string(expression) + " (" + where + ":" +
                             std::to_string(line) + ")");
}
