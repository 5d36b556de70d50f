# What the tests of every build share: the native tests (tests/) and the
# Windows build's checks (tests/windows). Included once, from CMakeLists.txt.

# QUORBEL_PYTHON3: the Python 3 that runs every Python program of the tests.
# The system's (/usr/bin) comes before any other on the PATH: Debian's
# python3-pefile, which the Windows checks read the PE files with, belongs
# to it, and not to one that a Python version manager may have put first.
find_program(QUORBEL_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)

# ostrevin_add_test_module(NAME SOURCE... [NOT_A_PLUGIN | GNU_UNIQUE]
#                          [NO_SANITIZE] [LINK LIBRARY...])
# A module that only the tests load: NAME.so / NAME.dll in
# ${CMAKE_BINARY_DIR}/test-modules, built with the target test-modules,
# which every test program depends on, so that a build of one test program
# has all of them.
#   (neither)     a plugin as ostrevin_add_plugin builds it;
#   NOT_A_PLUGIN  a plain module, without the SDK's plugin base class: the
#                 sources make of it whatever unsound thing the test needs;
#   GNU_UNIQUE    a plugin with the SDK's base class, built the way
#                 ostrevin_add_plugin would not: default visibility, no
#                 version script, and GNU unique symbols, which pin an ELF
#                 module in memory so that it never unloads;
#   NO_SANITIZE   without the sanitizers' checks, so that a fault the module
#                 commits for real (a write through a null pointer) crashes
#                 the process instead of being reported;
#   LINK          libraries the module links, privately.
add_custom_target(test-modules)

function(ostrevin_add_test_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "NOT_A_PLUGIN;GNU_UNIQUE;NO_SANITIZE" "" "LINK")
  set(sources ${module_UNPARSED_ARGUMENTS})
  if(module_NOT_A_PLUGIN)
    add_library(${name} MODULE ${sources})
    set_target_properties(${name} PROPERTIES PREFIX "")
  elseif(module_GNU_UNIQUE)
    add_library(${name} MODULE ${sources} ${OSTREVIN_SDK_DIR}/ostrevin/OstrevinPlugin.cpp)
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_compile_definitions(${name} PRIVATE OSTREVIN_BUILDING_PLUGIN)
    target_link_libraries(${name} PRIVATE pluginsdk)
  else()
    ostrevin_add_plugin(${name} ${sources})
  endif()
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules)
  if(module_NO_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
  endif()
  if(module_LINK)
    target_link_libraries(${name} PRIVATE ${module_LINK})
  endif()
  add_dependencies(test-modules ${name})
endfunction()

# OSTREVIN_HOST_HAS: what this build's host program has, for the tests that
# drive it from outside (tests/app, tests/overlay): "window" (--window),
# "line-editing" (the prompt's libedit) and "pictures" (screenshot),
# comma-separated. A test of something the build lacks is skipped, and the
# host's own words (--help, help) are checked against it.
set(OSTREVIN_HOST_HAS)
if(TARGET ostrevin-window)
  list(APPEND OSTREVIN_HOST_HAS window)
endif()
if(NOT WIN32)
  list(APPEND OSTREVIN_HOST_HAS line-editing)
endif()
if(TARGET ostrevin-pictures)
  list(APPEND OSTREVIN_HOST_HAS pictures)
endif()
string(REPLACE ";" "," OSTREVIN_HOST_HAS "${OSTREVIN_HOST_HAS}")

# ostrevin_keep_tests_to_the_build()
# Called at the end of each folder that adds tests: its tests look for the
# user's plugins in an empty folder of the build, not in the developer's own
# (XDG_DATA_HOME/ostrevin/plugins comes first in the host's search, so a
# Quorbel of theirs there would stand in for the build's), and a validator
# that makes its decimal-comma locale makes it into the build's cache, not
# into theirs (XDG_CACHE_HOME). A test that sets either for the host it runs
# still does so.
function(ostrevin_keep_tests_to_the_build)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-user-data"
      "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-user-cache")
  endif()
endfunction()
