# The installed SDK: `cmake --install build --prefix P` puts into P
#   bin/ostrevin-host            the host program (finds lib/ by its RPATH)
#   lib/libpluginsdk.so          the SDK library (bin/pluginsdk.dll on Windows)
#   lib/ostrevin/plugins/Quorbel.so  the plugin, in the host's own plugins
#                                folder (plugins/Quorbel.dll on Windows)
#   include/ostrevin/            the SDK's headers and OstrevinPlugin.cpp, the
#                                base classes' source every module compiles
#   lib/cmake/OstrevinSDK/       the CMake package: find_package(OstrevinSDK)
#                                gives Ostrevin::pluginsdk, Ostrevin::imgui
#                                (also as imgui::imgui) and
#                                ostrevin_add_plugin(), with the version script
#   lib/pkgconfig/ostrevin-sdk.pc  the same for pkg-config, and
#   lib/pkgconfig/ostrevin-sdk-imgui.pc  the Dear ImGui, for a panel
#   share/doc/ostrevin-sdk/      README.md and the pages of docs/
# and for Windows (cmake --install build-windows), instead of the last:
#   lib/libpluginsdk.dll.a       the import library of bin/pluginsdk.dll
#   lib/ostrevin/libimgui_static.a, include/ostrevin/imgui/
#                                the host's Dear ImGui 1.75 (49 colours),
#                                compiled, so a plugin's panel cannot be
#                                built with another release
#   lib/cmake/OstrevinSDK/mingw-w64.cmake  the toolchain file
#   bin/ostrevin-host-wine, bin/wine-run.sh  ostrevin-host.exe under Wine,
#                                when built on Linux
# Every installed path is relative to the prefix, which can be moved.
include(CMakePackageConfigHelpers)

set(OSTREVIN_PACKAGE_DIR lib/cmake/OstrevinSDK)

install(TARGETS ostrevin-host RUNTIME DESTINATION bin)
# The host's own plugins folder (host/plugins/plugin_folders.h): under the
# prefix's lib/, as a package's private files are; on Windows beside bin/, as
# the game's host has it.
if(WIN32)
  set(OSTREVIN_PLUGINS_DIR plugins)
else()
  set(OSTREVIN_PLUGINS_DIR lib/ostrevin/plugins)
endif()
install(TARGETS Quorbel LIBRARY DESTINATION ${OSTREVIN_PLUGINS_DIR} RUNTIME DESTINATION ${OSTREVIN_PLUGINS_DIR})
set_target_properties(pluginsdk PROPERTIES EXPORT_NAME pluginsdk)
install(TARGETS pluginsdk EXPORT OstrevinSDKTargets
  LIBRARY DESTINATION lib
  ARCHIVE DESTINATION lib
  RUNTIME DESTINATION bin)
install(DIRECTORY ${OSTREVIN_SDK_DIR}/ostrevin/ DESTINATION include/ostrevin
  FILES_MATCHING PATTERN "*.h" PATTERN "OstrevinPlugin.cpp")

# Dear ImGui of the release and configuration the host was built with.
# Debian's library is named where it is installed (a system path); one
# compiled from a source tree is installed with the SDK, headers and all.
set(OSTREVIN_IMGUI_INSTALLED FALSE)
if(TARGET imgui_static)
  set(OSTREVIN_IMGUI_INSTALLED TRUE)
  set_target_properties(imgui_static PROPERTIES EXPORT_NAME imgui)
  install(TARGETS imgui_static EXPORT OstrevinSDKTargets ARCHIVE DESTINATION lib/ostrevin)
  install(DIRECTORY ${IMGUI_HEADER_DIR}/ DESTINATION include/ostrevin/imgui
    FILES_MATCHING PATTERN "*.h" PATTERN "backends" EXCLUDE PATTERN "examples" EXCLUDE
    PATTERN "docs" EXCLUDE PATTERN "debian" EXCLUDE PATTERN "misc/freetype" EXCLUDE)
  set(OSTREVIN_IMGUI_LIBRARIES "")
else()
  set(OSTREVIN_IMGUI_LIBRARIES ${IMGUI_LIBRARY})
  if(STB_LIBRARY)
    list(APPEND OSTREVIN_IMGUI_LIBRARIES ${STB_LIBRARY})
  endif()
  if(NOT WIN32)
    list(APPEND OSTREVIN_IMGUI_LIBRARIES m)
  endif()
endif()

install(EXPORT OstrevinSDKTargets NAMESPACE Ostrevin:: DESTINATION ${OSTREVIN_PACKAGE_DIR})
configure_package_config_file(cmake/OstrevinSDKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/generated/OstrevinSDKConfig.cmake
  INSTALL_DESTINATION ${OSTREVIN_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/generated/OstrevinSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/generated/OstrevinSDKConfig.cmake
  ${PROJECT_BINARY_DIR}/generated/OstrevinSDKConfigVersion.cmake
  cmake/OstrevinPlugin.cmake
  cmake/plugin.map
  DESTINATION ${OSTREVIN_PACKAGE_DIR})

# The documentation, where a package's goes (share/doc/PACKAGE), the pages
# in docs/ beside the README as in the source, so that its links hold.
install(FILES README.md DESTINATION share/doc/ostrevin-sdk)
install(DIRECTORY docs/ DESTINATION share/doc/ostrevin-sdk/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

if(MINGW)
  install(FILES cmake/mingw-w64.cmake DESTINATION ${OSTREVIN_PACKAGE_DIR})
  if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    install(PROGRAMS cmake/ostrevin-host-wine.in DESTINATION bin RENAME ostrevin-host-wine)
    install(PROGRAMS scripts/wine-run.sh DESTINATION bin)
  endif()
endif()

# pkg-config: ostrevin-sdk for a plugin, ostrevin-sdk-imgui (which requires
# it) for one with a settings panel, apart so that a plugin without a panel
# links no Dear ImGui. It names the same Dear ImGui as Ostrevin::imgui: the
# one installed with the SDK, or Debian's library by its system path.
if(NOT WIN32)
  if(OSTREVIN_IMGUI_INSTALLED)
    set(OSTREVIN_IMGUI_PC_CFLAGS "-I\${includedir}/ostrevin/imgui")
    if(EXISTS ${IMGUI_HEADER_DIR}/misc/cpp/imgui_stdlib.h)
      string(APPEND OSTREVIN_IMGUI_PC_CFLAGS " -I\${includedir}/ostrevin/imgui/misc/cpp")
    endif()
    set(OSTREVIN_IMGUI_PC_LIBS "\${libdir}/ostrevin/libimgui_static.a -lm")
  else()
    set(OSTREVIN_IMGUI_PC_CFLAGS "-I${IMGUI_INCLUDE_DIR}")
    list(JOIN OSTREVIN_IMGUI_LIBRARIES " " libraries)
    string(REGEX REPLACE "(^| )m$" "\\1-lm" OSTREVIN_IMGUI_PC_LIBS "${libraries}")
  endif()
  foreach(module ostrevin-sdk ostrevin-sdk-imgui)
    configure_file(cmake/${module}.pc.in ${PROJECT_BINARY_DIR}/generated/${module}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/generated/${module}.pc DESTINATION lib/pkgconfig)
  endforeach()
endif()
