# ostrevin_add_plugin(NAME SOURCES...): a plugin module as the host loads it.
#  - named NAME.so / NAME.dll, without a "lib" prefix, in the plugins folder;
#  - built with the SDK's base class, which it exports;
#  - nothing else visible: hidden by default, static libraries not exported,
#    and on ELF a version script that lists the exports (on Windows only
#    what is marked dllexport is exported, and nothing automatically);
#  - no GNU unique symbols, which would pin the module in memory so that
#    unloading it would not run its teardown;
#  - warnings on: -Wall -Wextra (GCC, Clang), /W4 (MSVC).
# A module normally links with every symbol defined (-z defs). Builds whose
# sanitizer runtime lives in the program only (clang's fuzzing build) turn
# OSTREVIN_MODULE_NO_UNDEFINED off.
option(OSTREVIN_MODULE_NO_UNDEFINED "Refuse plugin modules with undefined symbols" ON)

# Where the parts a module is built with are, found from this file's own
# folder, so that the same file serves the source tree (cmake/, beside sdk/)
# and an installed SDK (lib/cmake/OstrevinSDK/, with the headers and the base
# class's source in include/ostrevin/). The version script lies beside this
# file in both. The SDK library is the target pluginsdk in the source tree
# and the imported Ostrevin::pluginsdk of an installed SDK.
set(OSTREVIN_PLUGIN_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin.map)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../sdk/ostrevin/OstrevinPlugin.cpp)
  get_filename_component(OSTREVIN_PLUGIN_BASE_SOURCE
    ${CMAKE_CURRENT_LIST_DIR}/../sdk/ostrevin/OstrevinPlugin.cpp ABSOLUTE)
  set(OSTREVIN_PLUGIN_SDK_TARGET pluginsdk)
else()
  get_filename_component(OSTREVIN_PLUGIN_BASE_SOURCE
    ${CMAKE_CURRENT_LIST_DIR}/../../../include/ostrevin/OstrevinPlugin.cpp ABSOLUTE)
  set(OSTREVIN_PLUGIN_SDK_TARGET Ostrevin::pluginsdk)
endif()

function(ostrevin_add_plugin name)
  add_library(${name} MODULE ${ARGN} ${OSTREVIN_PLUGIN_BASE_SOURCE})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE OSTREVIN_BUILDING_PLUGIN)
  target_link_libraries(${name} PRIVATE ${OSTREVIN_PLUGIN_SDK_TARGET})
  target_compile_options(${name} PRIVATE
    "$<$<CXX_COMPILER_ID:GNU,Clang>:-Wall;-Wextra>"
    "$<$<CXX_COMPILER_ID:MSVC>:/W4>")
  if(NOT WIN32)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/../lib" INSTALL_RPATH "$ORIGIN/../lib")
    target_link_options(${name} PRIVATE
      -Wl,--exclude-libs,ALL
      -Wl,--version-script=${OSTREVIN_PLUGIN_MAP})
    if(OSTREVIN_MODULE_NO_UNDEFINED)
      target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${OSTREVIN_PLUGIN_MAP})
  elseif(MINGW)
    # The C++ runtime, libgcc and winpthread are linked in statically (as
    # every Windows binary of this project is, cmake/windows.cmake; here for
    # a plugin built against the installed SDK too), so the module imports
    # pluginsdk.dll and system DLLs only. Exports: the ones
    # marked dllexport, none of a static library, none automatically; no
    # import library, since nothing links against a plugin. No build time in
    # the file (PE header, export directory), so that two builds of the same
    # sources in the same folder give the same bytes.
    target_link_options(${name} PRIVATE
      -static -static-libgcc -static-libstdc++
      -Wl,--exclude-libs,ALL -Wl,--exclude-all-symbols -Wl,--no-undefined
      -Wl,--no-insert-timestamp)
    # The file a player installs carries no debug information: that goes
    # into NAME.dll.debug beside it, which the DLL names (with its CRC) in
    # its .gnu_debuglink section, where debuggers look for it. objcopy
    # writes the time into the PE header unless SOURCE_DATE_EPOCH says
    # which; 0, as the linker leaves it.
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${name}> $<TARGET_FILE:${name}>.debug
      COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${name}>.debug $<TARGET_FILE:${name}>
      VERBATIM)
  endif()
endfunction()
