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
# Four bytes, least significant first: the stamp is their value read backwards.
file(READ "${WORK}/rollover.dat" HEX HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" BACKWARDS "${HEX}")
math(EXPR STAMP "0x${BACKWARDS}")
message("--- rollover.dat: the bytes ${HEX}, the stamp ${STAMP}")
