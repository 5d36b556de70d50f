# What every Windows binary of the project shares.
# Unicode Windows API, and no min/max macros in the way of <algorithm>.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
if(MINGW)
  # The C++ runtime, libgcc and winpthread linked in statically, so that
  # Quorbel.dll, pluginsdk.dll and ostrevin-host.exe need nothing beside each
  # other but system DLLs. -static makes the linker take the static form of
  # every library it has one of; the system DLLs are reached through their
  # import libraries as ever.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
