# Makes de_DE.UTF-8 in OUT with localedef (Debian's locales package has its
# sources), unless it is there already.
if(EXISTS ${OUT}/de_DE.UTF-8/LC_NUMERIC)
  return()
endif()
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND localedef -i de_DE -f UTF-8 ${OUT}/de_DE.UTF-8
  RESULT_VARIABLE status ERROR_VARIABLE err)
# localedef warns about some locales and still writes them: what counts is
# whether the locale is there.
if(NOT EXISTS ${OUT}/de_DE.UTF-8/LC_NUMERIC)
  message(FATAL_ERROR "localedef could not make de_DE.UTF-8 (status ${status}): ${err}")
endif()
