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

# imgui_read_version(HEADER): the release of the Dear ImGui whose imgui.h is
# HEADER, as its IMGUI_VERSION and IMGUI_VERSION_NUM say. Sets
# IMGUI_VERSION_FOUND ("1.75"), IMGUI_VERSION_NUM_FOUND (17500) and, before
# 1.80, IMGUI_LOG_VARIANT (imgui175): Dear ImGui's log (the overlay's `ui
# text`) decorates widgets and keeps a row on one line from 1.80 on, and the
# tests expect the older form before.
function(imgui_read_version header)
  file(STRINGS ${header} lines REGEX "^#define IMGUI_VERSION(_NUM)? ")
  string(REGEX MATCH "IMGUI_VERSION +\"([^\"]*)\"" found "${lines}")
  set(text "${CMAKE_MATCH_1}")
  string(REGEX MATCH "IMGUI_VERSION_NUM +([0-9]+)" found "${lines}")
  set(number "${CMAKE_MATCH_1}")
  set(IMGUI_VERSION_FOUND "${text}" PARENT_SCOPE)
  set(IMGUI_VERSION_NUM_FOUND "${number}" PARENT_SCOPE)
  if(number AND number LESS 18000)
    set(IMGUI_LOG_VARIANT imgui175 PARENT_SCOPE)
  endif()
endfunction()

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
imgui_read_version(${IMGUI_INCLUDE_DIR}/imgui.h)
set(IMGUI_IS_PACKAGED TRUE)
message(STATUS "Dear ImGui ${IMGUI_VERSION_FOUND}: ${IMGUI_LIBRARY}")
