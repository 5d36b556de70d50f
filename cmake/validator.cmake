# The plugin validator (`ostrevin-host validate PATH`): it draws a plugin's
# panel in a Dear ImGui context of its own, so it needs the host's Dear ImGui,
# and runs each check in a child process (the host program again).
if(WIN32)
  set(OSTREVIN_VALIDATOR_PLATFORM host/validator_process_win32.cpp)
else()
  set(OSTREVIN_VALIDATOR_PLATFORM host/validator_process_posix.cpp)
endif()
add_library(validator STATIC host/validator.cpp ${OSTREVIN_VALIDATOR_PLATFORM})
target_link_libraries(validator PUBLIC hostcore imgui::imgui)
target_link_libraries(ostrevin-host PRIVATE validator)
