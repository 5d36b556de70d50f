# The validator's end-to-end tests: `ostrevin-host validate` run on Quorbel
# and on the test modules with one fault each (tests/fixtures), through the
# built host program (under Wine for the Windows build), by
# validator_check.py. Included from tests/CMakeLists.txt and from
# tests/windows/CMakeLists.txt, with VALIDATOR_HOST (the program, or its
# Wine wrapper), VALIDATOR_PLATFORM (native or windows) and, natively,
# VALIDATOR_LOCALE_DIR set.
set(validator_modules)
foreach(module Quorbel brokenplugin notaplugin crashonload crashcommand hangpanel throwhook localelog fakeverdict closeoutput bigline badtext forgedexit forgechannel typohook
    setlocaleload localeswitch localecallback clock)
  list(APPEND validator_modules --module ${module}=$<TARGET_FILE:${module}>)
endforeach()
set(validator_prefix validator)
set(validator_cases Quorbel brokenplugin notaplugin crashonload crashcommand hangpanel throwhook localelog fakeverdict
  closeoutput bigline badtext forgedexit forgechannel typohook setlocaleload localeswitch localecallback clock options
  guard)
# What a plugin's onLoad changes of the whole process.
list(APPEND validator_modules --module tinker=$<TARGET_FILE:tinker>)
# What else the panel sweep fails: a frame run inside a frame, a change to
# the working folder, no caption, the window ended.
list(APPEND validator_modules --module panelfaults=$<TARGET_FILE:panelfaults> --module badpanel=$<TARGET_FILE:badpanel>)
list(APPEND validator_cases panel-faults)
if(VALIDATOR_PLATFORM STREQUAL "windows")
  set(validator_prefix windows.validator)
else()
  # A plugin that forks a worker: POSIX only.
  list(APPEND validator_modules --module forkworker=$<TARGET_FILE:forkworker>)
  list(APPEND validator_cases forkworker)
  # A worker that leaves the process group; a stop signal to the validator.
  list(APPEND validator_modules --module hangworker=$<TARGET_FILE:hangworker>)
  list(APPEND validator_cases hangworker interrupt)
  # Panels whose faults come with the console lines that repeat them.
  list(APPEND validator_modules --module opentree=$<TARGET_FILE:opentree> --module hiddenpanel=$<TARGET_FILE:hiddenpanel>)
  list(APPEND validator_cases panel-lines)
endif()
# validator_script_tests(SCRIPT PREFIX CASES... [ARGS WORD...]): a test
# PREFIX.CASE for each case, which runs SCRIPT with the host, the platform,
# the ARGS and the case, each added to validator_tests; natively with the
# build's own decimal-comma locale (LOCPATH).
set(validator_tests)
function(validator_script_tests script prefix)
  cmake_parse_arguments(PARSE_ARGV 2 script "" "" "ARGS")
  set(tests ${validator_tests})
  foreach(case ${script_UNPARSED_ARGUMENTS})
    add_test(NAME ${prefix}.${case}
      COMMAND ${QUORBEL_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}
        --host ${VALIDATOR_HOST} --platform ${VALIDATOR_PLATFORM} ${script_ARGS} ${case})
    set_tests_properties(${prefix}.${case} PROPERTIES TIMEOUT 600)
    if(VALIDATOR_LOCALE_DIR)
      set_tests_properties(${prefix}.${case} PROPERTIES FIXTURES_REQUIRED locale
        ENVIRONMENT "LOCPATH=${VALIDATOR_LOCALE_DIR}")
    endif()
    list(APPEND tests ${prefix}.${case})
  endforeach()
  set(validator_tests ${tests} PARENT_SCOPE)
endfunction()

validator_script_tests(validator_check.py ${validator_prefix} ${validator_cases} ARGS ${validator_modules})

# The stranger's plugin, once per fault (stranger_check.py): each fault
# fails its check at seeds 1, 2 and 3, with console lines that repeat it in
# the plain host; the plugin without one passes at strictness 10.
set(stranger_cases clean latecmd clockthrow stof setlocale chdir uselocale spacename slashname semicolon escname
  endbutton comboend textthrow)
# A reference kept to a command's words faults where the host overwrote the
# dead stack below the timer's call; a sanitizer's wider frames put the
# validator's words out of that reach, while the plain host still crashes.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  list(APPEND stranger_cases wordsref)
endif()
validator_script_tests(stranger_check.py ${validator_prefix}.stranger ${stranger_cases}
  ARGS --modules ${CMAKE_BINARY_DIR}/test-modules)

# The locale check on a machine without a decimal-comma locale
# (locale_check.py): made into the user's cache at first use, taken from it
# after, a failure where none can be made; and the stranger's setlocale and
# uselocale failing it at seeds 1, 2 and 3. The making is POSIX's: the C
# runtime of Windows has its locales built in.
set(locale_check_cases setlocale uselocale)
if(NOT VALIDATOR_PLATFORM STREQUAL "windows")
  list(APPEND locale_check_cases made cached at-once none)
endif()
validator_script_tests(locale_check.py ${validator_prefix}.locale ${locale_check_cases}
  ARGS --modules ${CMAKE_BINARY_DIR}/test-modules --quorbel $<TARGET_FILE:Quorbel>)
