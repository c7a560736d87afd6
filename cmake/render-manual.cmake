# Renders the manual page as plain DOS text: mandoc's ASCII output without
# its overstrikes, every line ended by CR LF. The footer names the tool as
# the page's .Os does, never the build machine.
execute_process(COMMAND ${MANDOC} -Tascii ${IN} OUTPUT_VARIABLE TEXT RESULT_VARIABLE STATUS)
if(NOT STATUS EQUAL 0)
  message(FATAL_ERROR "mandoc failed on ${IN}")
endif()
string(ASCII 8 BS)
string(REGEX REPLACE "[^\n]${BS}" "" TEXT "${TEXT}")
string(REPLACE "\n" "\r\n" TEXT "${TEXT}")
file(WRITE ${OUT} "${TEXT}")
