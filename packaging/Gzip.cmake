# cmake -DIN=file -DOUT=file.gz -P Gzip.cmake: gzip -9 without name or time stamp, so that the
# same source always gives the same bytes.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN} failed: ${failed}")
endif()
