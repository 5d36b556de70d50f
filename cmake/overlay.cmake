# The host's overlay (host/overlay/): its Dear ImGui context, frames, the
# player's gestures and the `ui` and `screenshot` console commands. The
# headless part builds everywhere; drawing with OpenGL (pictures through
# Mesa's EGL, off screen) and the SDL2 window are native only, and need
# Debian's Dear ImGui, whose backends they use (IMGUI_IS_PACKAGED).
# Included from the top-level CMakeLists.txt after the host program.

add_library(overlay STATIC
  host/overlay/overlay.cpp
  host/overlay/match_view.cpp
  host/overlay/ui_commands.cpp
  host/overlay/png_writer.cpp)
target_include_directories(overlay PUBLIC host/overlay)
target_link_libraries(overlay PUBLIC hostcore imgui::imgui)
if(WIN32)
  # No OpenGL there, so no pictures to write.
  target_compile_definitions(overlay PRIVATE OSTREVIN_NO_PNG)
else()
  find_path(OVERLAY_STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)
  target_include_directories(overlay PRIVATE ${OVERLAY_STB_INCLUDE_DIR})
  # Debian's stb library, which the packaged Dear ImGui brings along and a
  # Dear ImGui compiled from source does not.
  find_library(OVERLAY_STB_LIBRARY NAMES libstb.a stb REQUIRED)
  target_link_libraries(overlay PRIVATE ${OVERLAY_STB_LIBRARY})
endif()
target_link_libraries(ostrevin-host PRIVATE overlay)

if(NOT WIN32 AND IMGUI_IS_PACKAGED)
  # Dear ImGui's backends, compiled from the sources that the package ships.
  set(IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends CACHE PATH
      "Sources of Dear ImGui's backends, of the same release as the library")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(OVERLAY_GL REQUIRED IMPORTED_TARGET egl gl)
  pkg_check_modules(OVERLAY_SDL REQUIRED IMPORTED_TARGET sdl2)

  add_library(overlay_gl STATIC
    host/overlay/gl_renderer.cpp
    ${IMGUI_BACKEND_DIR}/imgui_impl_opengl2.cpp)
  target_include_directories(overlay_gl PUBLIC ${IMGUI_INCLUDE_DIR}/backends)
  target_link_libraries(overlay_gl PUBLIC overlay PkgConfig::OVERLAY_GL)

  add_library(overlay_window STATIC
    host/overlay/sdl_window.cpp
    host/overlay/plugins_window.cpp
    ${IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp)
  target_link_libraries(overlay_window PUBLIC overlay_gl PkgConfig::OVERLAY_SDL)
  # The packaged backend sources are not ours to keep free of warnings.
  set_source_files_properties(${IMGUI_BACKEND_DIR}/imgui_impl_opengl2.cpp ${IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp
    PROPERTIES COMPILE_OPTIONS "-w")

  target_link_libraries(ostrevin-host PRIVATE overlay_gl overlay_window)
  target_compile_definitions(ostrevin-host PRIVATE OSTREVIN_HAVE_OPENGL OSTREVIN_HAVE_WINDOW)
endif()
