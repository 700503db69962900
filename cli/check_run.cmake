# Runs kodal-cli with ARGS (a ;-list) and checks its exit code and output.
# -DEXE=... -DARGS=... -DRC=expected code -DOUT=regex over stdout and stderr
execute_process(COMMAND ${EXE} ${ARGS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL RC)
    message(FATAL_ERROR "exit code ${rc}, expected ${RC}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${OUT}")
    message(FATAL_ERROR "output does not match \"${OUT}\":\n${out}${err}")
endif()
