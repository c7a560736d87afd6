# Lays the example job in a fresh folder, runs the tool once there, and shows
# the exit status and every file it wrote.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLES}/job.txt" "${EXAMPLES}/list.txt" DESTINATION "${WORK}")
execute_process(COMMAND "${ROLLOVER}" job.txt WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE STATUS)
message("rollover job.txt, in ${WORK}: exit status ${STATUS}")
foreach(NAME job.txt list.txt rollover.log list.new)
  file(READ "${WORK}/${NAME}" TEXT)
  string(REPLACE "\r" "" TEXT "${TEXT}")
  message("\n--- ${NAME}\n${TEXT}")
endforeach()
file(READ "${WORK}/rollover.dat" STAMP HEX)
message("--- rollover.dat (four bytes, least significant first)\n${STAMP}")
