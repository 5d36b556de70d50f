# The plugin validator (`ostrevin-host validate PATH`): it draws a plugin's
# panel in a Dear ImGui context of its own, so it needs the host's Dear ImGui.
add_library(validator STATIC host/validator.cpp)
target_link_libraries(validator PUBLIC hostcore imgui::imgui)
target_link_libraries(ostrevin-host PRIVATE validator)
