# cmake -DCLI=path/to/vantorel-cli -DOUT=vantorel-cli.1 -P write_manual.cmake
execute_process(COMMAND ${CLI} --manual-page OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${CLI} --manual-page failed: ${status}")
endif()
