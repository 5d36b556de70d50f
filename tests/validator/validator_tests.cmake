# The validator's test modules and its end-to-end tests: `ostrevin-host
# validate` run on Quorbel and on modules with one fault each, through the
# built host program (under Wine for the Windows build), by
# validator_check.py. Included from tests/CMakeLists.txt and from
# tests/windows/CMakeLists.txt, with VALIDATOR_HOST (the program, or its
# Wine wrapper), VALIDATOR_PLATFORM (native or windows) and, natively,
# VALIDATOR_LOCALE_DIR set.
foreach(fixture crashonload crashcommand hangpanel throwhook localelog)
  ostrevin_add_plugin(${fixture} ${CMAKE_CURRENT_LIST_DIR}/../fixtures/${fixture}.cpp)
  set_target_properties(${fixture} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules)
endforeach()
target_link_libraries(hangpanel PRIVATE imgui::imgui)
# Built with the test program, so that a build of only that (a build
# preset's targets) has them for the validator's tests too.
if(TARGET quorbel-tests)
  add_dependencies(quorbel-tests crashonload crashcommand hangpanel throwhook localelog)
endif()
# Their null pointer is written to for real, in every build: a sanitizer's
# check would report it and exit instead of letting the process crash.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(crashonload PRIVATE -fno-sanitize=all)
  target_compile_options(crashcommand PRIVATE -fno-sanitize=all)
endif()

set(validator_modules)
foreach(module Quorbel brokenplugin notaplugin crashonload crashcommand hangpanel throwhook localelog)
  list(APPEND validator_modules --module ${module}=$<TARGET_FILE:${module}>)
endforeach()
set(validator_prefix validator)
if(VALIDATOR_PLATFORM STREQUAL "windows")
  set(validator_prefix windows.validator)
endif()
set(validator_tests)
foreach(case Quorbel brokenplugin notaplugin crashonload crashcommand hangpanel throwhook localelog options)
  add_test(NAME ${validator_prefix}.${case}
    COMMAND ${QUORBEL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/validator_check.py
      --host ${VALIDATOR_HOST} --platform ${VALIDATOR_PLATFORM} ${validator_modules} ${case})
  list(APPEND validator_tests ${validator_prefix}.${case})
endforeach()
set_tests_properties(${validator_tests} PROPERTIES TIMEOUT 600)
if(VALIDATOR_LOCALE_DIR)
  # The locale check needs a decimal-comma locale: the build folder's own.
  set_tests_properties(${validator_tests} PROPERTIES FIXTURES_REQUIRED locale
    ENVIRONMENT "LOCPATH=${VALIDATOR_LOCALE_DIR}")
endif()
