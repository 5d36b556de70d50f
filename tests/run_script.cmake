# Runs the host program on one console script (SCRIPT), or with the
# arguments in EXPECTED.args (one a line), and compares what it printed with
# the expectations:
#   NAME.out     standard output, exactly
#   NAME.err     standard error, exactly (absent: must be empty)
#   NAME.status  the exit status (absent: 0)
# or, with EXPECTED, the one file EXPECTED.out etc. stands for NAME.
# With IMGUI_VARIANT (imgui175: a Dear ImGui before 1.80, whose log writes a
# widget's parts on lines of their own and undecorated, which `ui text`
# shows), NAME.IMGUI_VARIANT.out stands for NAME.out where there is one.
# In the expected output, @QUORBEL_VERSION@ stands for VERSION: the plugin's
# version, which project() in CMakeLists.txt gives.
if(NOT EXPECTED)
  string(REGEX REPLACE "\\.cfg$" "" EXPECTED "${SCRIPT}")
endif()
if(SCRIPT)
  # The script by its path from WORKDIR, as errors name it ("errors.cfg:4: ").
  file(RELATIVE_PATH rel ${WORKDIR} ${SCRIPT})
  set(args ${rel})
else()
  file(STRINGS ${EXPECTED}.args args)
endif()
execute_process(COMMAND ${HOST} ${args} ${EXTRA_ARGS}
  WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)

# The plugins folder differs from machine to machine; errors name it.
string(REGEX REPLACE "in the plugins folders? [^\n]* \\(--plugins DIR sets another\\)"
  "in the plugins folder PLUGINS (--plugins DIR sets another)" err "${err}")

set(expected_status 0)
if(EXISTS ${EXPECTED}.status)
  file(READ ${EXPECTED}.status expected_status)
  string(STRIP "${expected_status}" expected_status)
endif()
if(IMGUI_VARIANT AND EXISTS ${EXPECTED}.${IMGUI_VARIANT}.out)
  file(READ ${EXPECTED}.${IMGUI_VARIANT}.out expected_out)
else()
  file(READ ${EXPECTED}.out expected_out)
endif()
string(REPLACE "@QUORBEL_VERSION@" "${VERSION}" expected_out "${expected_out}")
set(expected_err "")
if(EXISTS ${EXPECTED}.err)
  file(READ ${EXPECTED}.err expected_err)
endif()

set(failed FALSE)
if(NOT "${out}" STREQUAL "${expected_out}")
  message("--- standard output differs. Expected:\n${expected_out}--- got:\n${out}---")
  set(failed TRUE)
endif()
if(NOT "${err}" STREQUAL "${expected_err}")
  message("--- standard error differs. Expected:\n${expected_err}--- got:\n${err}---")
  set(failed TRUE)
endif()
if(NOT "${status}" STREQUAL "${expected_status}")
  message("--- exit status ${status}, expected ${expected_status}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "${SCRIPT} did not give what was expected")
endif()
