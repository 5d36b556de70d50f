# Dear ImGui compiled from its source tree, for a build that cannot use the
# native static library (the Windows one, or a host's own Dear ImGui).
# Defines the same target, imgui::imgui, as imgui.cmake.
#
#   IMGUI_SOURCE_DIR  a Dear ImGui source tree (imgui.cpp, imgui.h, ...).
#                     When not given, Debian's source package of the release
#                     of the installed libimgui-dev is fetched into the build
#                     folder by scripts/fetch-imgui-source.sh.
#
# The library is built with Dear ImGui's default configuration, as Debian's
# libimgui-dev is (no imconfig.h changes); only the font libraries differ:
# Debian links the stb headers of libstb-dev, this build the copies that
# ship with Dear ImGui.
#   IMGUI_LIBRARY + IMGUI_INCLUDE_DIR (without IMGUI_SOURCE_DIR): a Dear ImGui
#                     library already built with the host's compiler; it is
#                     linked as it is.
set(IMGUI_SOURCE_DIR "" CACHE PATH "Dear ImGui source tree to compile (empty: fetch Debian's source package)")

if(NOT IMGUI_SOURCE_DIR AND IMGUI_LIBRARY AND IMGUI_INCLUDE_DIR)
  add_library(imgui::imgui INTERFACE IMPORTED)
  target_include_directories(imgui::imgui INTERFACE ${IMGUI_INCLUDE_DIR})
  target_link_libraries(imgui::imgui INTERFACE ${IMGUI_LIBRARY})
  file(STRINGS ${IMGUI_INCLUDE_DIR}/imgui.h imgui_version_line REGEX "^#define IMGUI_VERSION +\"")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" IMGUI_VERSION_FOUND "${imgui_version_line}")
  message(STATUS "Dear ImGui ${IMGUI_VERSION_FOUND}: ${IMGUI_LIBRARY}")
  return()
endif()

if(NOT IMGUI_SOURCE_DIR)
  set(fetch_dir ${CMAKE_BINARY_DIR}/imgui-source)
  execute_process(
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-imgui-source.sh ${fetch_dir}
    OUTPUT_VARIABLE fetched OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_status)
  if(NOT fetch_status EQUAL 0 OR NOT EXISTS ${fetched}/imgui.cpp)
    message(FATAL_ERROR "Could not fetch Dear ImGui's source package; give IMGUI_SOURCE_DIR instead")
  endif()
  set(imgui_dir ${fetched})
else()
  set(imgui_dir ${IMGUI_SOURCE_DIR})
endif()

file(STRINGS ${imgui_dir}/imgui.h imgui_version_line REGEX "^#define IMGUI_VERSION +\"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" IMGUI_VERSION_FOUND "${imgui_version_line}")

# The translation units of Debian's libimgui.a, less the backends.
add_library(imgui_static STATIC
  ${imgui_dir}/imgui.cpp
  ${imgui_dir}/imgui_draw.cpp
  ${imgui_dir}/imgui_widgets.cpp
  ${imgui_dir}/imgui_tables.cpp
  ${imgui_dir}/imgui_demo.cpp
  ${imgui_dir}/misc/cpp/imgui_stdlib.cpp)
target_include_directories(imgui_static SYSTEM PUBLIC ${imgui_dir})
set_target_properties(imgui_static PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(imgui_static PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-w>)
add_library(imgui::imgui ALIAS imgui_static)
message(STATUS "Dear ImGui ${IMGUI_VERSION_FOUND}: compiled from ${imgui_dir}")
