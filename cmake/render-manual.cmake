# Renders the manual page as plain DOS text: mandoc's ASCII output without
# its overstrikes, every line ended by CR LF. OS names the system in the
# footer, which mandoc would otherwise take from the build machine.
execute_process(COMMAND ${MANDOC} -Tascii -I "os=${OS}" ${IN} OUTPUT_VARIABLE TEXT RESULT_VARIABLE STATUS)
if(NOT STATUS EQUAL 0)
  message(FATAL_ERROR "mandoc failed on ${IN}")
endif()
string(ASCII 8 BS)
string(REGEX REPLACE "[^\n]${BS}" "" TEXT "${TEXT}")
string(REPLACE "\n" "\r\n" TEXT "${TEXT}")
file(WRITE ${OUT} "${TEXT}")
