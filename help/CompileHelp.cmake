# Runs chmcmd quietly in the staging folder; its output is shown only on failure.
execute_process(COMMAND ${CHMCMD} Kest.hhp WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${STAGE}/Kest.chm)
    message(FATAL_ERROR "chmcmd failed (${rc}): ${out}")
endif()
