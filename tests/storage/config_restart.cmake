# Two runs of the host program with one data folder: what the first sets,
# the second finds; a line the second cannot read is reported as an error
# (status 1), and the rest of the file is read.
file(REMOVE_RECURSE ${DATA})
execute_process(COMMAND ${HOST} --data ${DATA} --plugin Quorbel -c "quorbel_scale_orange 4.5"
  RESULT_VARIABLE status1 ERROR_VARIABLE err1)
file(APPEND ${DATA}/config.cfg "this line is not a setting\n")
execute_process(COMMAND ${HOST} --data ${DATA} --plugin Quorbel -c "quorbel_scale_orange"
  RESULT_VARIABLE status2 OUTPUT_VARIABLE out2 ERROR_VARIABLE err2)
if(NOT status1 EQUAL 0 OR NOT status2 EQUAL 1)
  message(FATAL_ERROR "status ${status1} / ${status2}: ${err1} ${err2}")
endif()
if(NOT out2 STREQUAL "quorbel_scale_orange = \"4.5\"\n")
  message(FATAL_ERROR "the value did not survive the restart: ${out2}")
endif()
if(NOT err2 MATCHES "config.cfg:6: not NAME")
  message(FATAL_ERROR "the unreadable line was not reported by number: ${err2}")
endif()
file(REMOVE_RECURSE ${DATA})
