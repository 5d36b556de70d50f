# Dear ImGui as the plugin and the host link it: Debian's static library of
# the packaged release, with the stb libraries it builds its fonts with.
# Defines the target imgui::imgui. A build for another host points
# IMGUI_LIBRARY, STB_LIBRARY and IMGUI_INCLUDE_DIR at that host's Dear ImGui,
# or IMGUI_SOURCE_DIR at its source tree; IMGUI_HOST_CONFIG builds with the
# modding host's own Dear ImGui. Windows compiles Dear ImGui from source:
# imgui_source.cmake.
#
# Sets IMGUI_IS_PACKAGED when Debian's library is the one: Dear ImGui's
# backends (OpenGL, SDL), which the overlay's pictures and window are drawn
# with, come from that package and fit its release only.
if(WIN32 OR IMGUI_SOURCE_DIR OR IMGUI_HOST_CONFIG)  # also a Windows IMGUI_LIBRARY
  include(${CMAKE_CURRENT_LIST_DIR}/imgui_source.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(IMGUI_PC REQUIRED imgui)

find_path(IMGUI_INCLUDE_DIR imgui.h HINTS ${IMGUI_PC_INCLUDE_DIRS} PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY NAMES libimgui.a HINTS ${IMGUI_PC_LIBRARY_DIRS} REQUIRED)
find_library(STB_LIBRARY NAMES libstb.a HINTS ${IMGUI_PC_LIBRARY_DIRS} REQUIRED)
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)

add_library(imgui::imgui INTERFACE IMPORTED)
target_include_directories(imgui::imgui INTERFACE ${IMGUI_INCLUDE_DIR})
target_link_libraries(imgui::imgui INTERFACE ${IMGUI_LIBRARY} ${STB_LIBRARY} m)
set(IMGUI_VERSION_FOUND ${IMGUI_PC_VERSION})
set(IMGUI_IS_PACKAGED TRUE)
message(STATUS "Dear ImGui ${IMGUI_PC_VERSION}: ${IMGUI_LIBRARY}")
