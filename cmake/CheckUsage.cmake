# A CTest check of a program's command line, run as: cmake -DPROGRAM=<file> -P CheckUsage.cmake
# --help must print the usage (from "usage: ") on standard output alone and end with 0; an unknown
# option and a word the program does not take must each print it on standard error alone and end
# with 2, without running the program's work (hence the time limit).
execute_process(COMMAND ${PROGRAM} --help TIMEOUT 30
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "0" OR NOT out MATCHES "^usage: " OR NOT err STREQUAL "")
  message(FATAL_ERROR "--help: exit ${code}\nstandard output:\n${out}\nstandard error:\n${err}")
endif()
foreach(argument --no-such-option no-such-word)
  execute_process(COMMAND ${PROGRAM} ${argument} TIMEOUT 30
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "2" OR NOT err MATCHES "\nusage: " OR NOT out STREQUAL "")
    message(FATAL_ERROR
            "${argument}: exit ${code}\nstandard output:\n${out}\nstandard error:\n${err}")
  endif()
endforeach()
