# Dear ImGui compiled from its source tree, for a build that cannot use the
# native static library (the Windows one, or a host's own Dear ImGui).
# Defines the same target, imgui::imgui, as imgui.cmake.
#
#   IMGUI_HOST_CONFIG  ON: the Dear ImGui of the game's modding host, the
#                     release and configuration that the plugin draws with
#                     there: the stock 1.75, with one style colour of the
#                     host's own after the check mark (49 colours). Made in
#                     the build folder by scripts/fetch-host-imgui.sh from
#                     Debian's sources; cmake/imgui_host_config.cpp checks
#                     the colours at compile time.
#   IMGUI_SOURCE_DIR  a Dear ImGui source tree (imgui.cpp, imgui.h, ...), of
#                     any release from 1.75 on. When neither is given,
#                     Debian's source package of the release of the
#                     installed libimgui-dev is fetched into the build
#                     folder by scripts/fetch-imgui-source.sh.
#
# The library is built with the tree's own configuration (its imconfig.h),
# as Debian's libimgui-dev is, and with the host's handler of Dear ImGui's
# failed checks (imgui_checks.h: they throw, to be reported, instead of
# aborting); the font libraries differ too: Debian links the stb headers of
# libstb-dev, this build the copies that ship with Dear ImGui.
#   IMGUI_LIBRARY + IMGUI_INCLUDE_DIR (without IMGUI_SOURCE_DIR): a Dear ImGui
#                     library already built with the host's compiler; it is
#                     linked as it is.
set(IMGUI_SOURCE_DIR "" CACHE PATH "Dear ImGui source tree to compile (empty: fetch Debian's source package)")
option(IMGUI_HOST_CONFIG "Build with the modding host's Dear ImGui (1.75 with 49 style colours)" OFF)
set(IMGUI_IS_PACKAGED FALSE)

if(NOT IMGUI_SOURCE_DIR AND NOT IMGUI_HOST_CONFIG AND IMGUI_LIBRARY AND IMGUI_INCLUDE_DIR)
  add_library(imgui::imgui INTERFACE IMPORTED)
  target_include_directories(imgui::imgui INTERFACE ${IMGUI_INCLUDE_DIR})
  target_link_libraries(imgui::imgui INTERFACE ${IMGUI_LIBRARY})
  imgui_read_version(${IMGUI_INCLUDE_DIR}/imgui.h)
  message(STATUS "Dear ImGui ${IMGUI_VERSION_FOUND}: ${IMGUI_LIBRARY}")
  return()
endif()

if(IMGUI_SOURCE_DIR)
  set(imgui_dir ${IMGUI_SOURCE_DIR})
else()
  if(IMGUI_HOST_CONFIG)
    set(fetch_script fetch-host-imgui.sh)
    set(fetch_dir ${CMAKE_BINARY_DIR}/imgui-host-source)
  else()
    set(fetch_script fetch-imgui-source.sh)
    set(fetch_dir ${CMAKE_BINARY_DIR}/imgui-source)
  endif()
  execute_process(
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/${fetch_script} ${fetch_dir}
    OUTPUT_VARIABLE fetched OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_status)
  if(NOT fetch_status EQUAL 0 OR NOT EXISTS ${fetched}/imgui.cpp)
    message(FATAL_ERROR "Could not make Dear ImGui's source tree (scripts/${fetch_script}); give IMGUI_SOURCE_DIR instead")
  endif()
  set(imgui_dir ${fetched})
  # Made again when the script that makes the tree changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/${fetch_script}
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/patch-host-imgui.sh
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-debian-source.sh)
endif()

if(NOT EXISTS ${imgui_dir}/imgui.h)
  message(FATAL_ERROR "${imgui_dir} is no Dear ImGui source tree (it has no imgui.h)")
endif()
imgui_read_version(${imgui_dir}/imgui.h)
if(NOT IMGUI_VERSION_NUM_FOUND OR IMGUI_VERSION_NUM_FOUND LESS 17500)
  message(FATAL_ERROR "${imgui_dir} is Dear ImGui ${IMGUI_VERSION_FOUND}; the plugin needs 1.75 or later")
endif()

# The translation units of Debian's libimgui.a, less the backends: those of
# them that the tree has (imgui_tables.cpp came with 1.80; a tree taken from
# another project may lack the demo and the misc folder).
set(imgui_sources ${imgui_dir}/imgui.cpp ${imgui_dir}/imgui_draw.cpp ${imgui_dir}/imgui_widgets.cpp)
foreach(optional imgui_tables.cpp imgui_demo.cpp misc/cpp/imgui_stdlib.cpp)
  if(EXISTS ${imgui_dir}/${optional})
    list(APPEND imgui_sources ${imgui_dir}/${optional})
  endif()
endforeach()
if(IMGUI_HOST_CONFIG)
  # Fails to compile unless the tree has the host's 49 colours.
  list(APPEND imgui_sources ${CMAKE_CURRENT_LIST_DIR}/imgui_host_config.cpp)
endif()

# Dear ImGui's failed checks throw, for the host to report and go on
# (imgui_checks.h), in the library and in every program and plugin that
# includes its headers, so that each inline function asserts the same way.
list(APPEND imgui_sources ${CMAKE_CURRENT_LIST_DIR}/imgui_checks.cpp)
add_library(imgui_static STATIC ${imgui_sources})
target_compile_definitions(imgui_static PUBLIC
  $<BUILD_INTERFACE:IMGUI_USER_CONFIG="${CMAKE_CURRENT_LIST_DIR}/imgui_checks.h">)
# Installed with the SDK (cmake/install.cmake) into include/ostrevin/imgui.
set(IMGUI_HEADER_DIR ${imgui_dir})
target_include_directories(imgui_static SYSTEM PUBLIC
  $<BUILD_INTERFACE:${imgui_dir}> $<INSTALL_INTERFACE:include/ostrevin/imgui>)
if(EXISTS ${imgui_dir}/misc/cpp/imgui_stdlib.h)
  target_include_directories(imgui_static SYSTEM PUBLIC
    $<BUILD_INTERFACE:${imgui_dir}/misc/cpp> $<INSTALL_INTERFACE:include/ostrevin/imgui/misc/cpp>)
endif()
set_target_properties(imgui_static PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(imgui_static PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-w>)
if(NOT WIN32)
  target_link_libraries(imgui_static PUBLIC m)
endif()
add_library(imgui::imgui ALIAS imgui_static)
message(STATUS "Dear ImGui ${IMGUI_VERSION_FOUND} (${IMGUI_VERSION_NUM_FOUND}): compiled from ${imgui_dir}")
