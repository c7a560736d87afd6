# Lays the example job in a fresh folder and records two events there with
# rollover-record: a first event, then one on a later day. The recorder reads
# the real clock, so to show a new day without waiting for one, the demo
# writes yesterday's stamp into rollover.dat before the second event, as if
# the first had come yesterday. After each event it shows the exit status
# and what the event wrote, with the CRs of the DOS line ends left out.
#   cmake -DRECORD=PATH -DEXAMPLES=DIR -DWORK=DIR -P demo.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLES}/job.txt" "${EXAMPLES}/list.txt" DESTINATION "${WORK}")
get_filename_component(SOURCE "${EXAMPLES}" DIRECTORY)
file(RELATIVE_PATH WHERE "${SOURCE}" "${WORK}")

function(SHOW NAME)
  file(READ "${WORK}/${NAME}" TEXT)
  string(REPLACE "\r" "" TEXT "${TEXT}")
  string(REGEX REPLACE "\n$" "" TEXT "${TEXT}")
  message("--- ${NAME}\n${TEXT}")
endfunction()

# The four bytes of rollover.dat, least significant first, and the stamp
# they hold.
function(STAMP_OF OUT_BYTES OUT_STAMP)
  file(READ "${WORK}/rollover.dat" HEX HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\1 \\2 \\3 \\4" BYTES "${HEX}")
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" BACKWARDS "${HEX}")
  math(EXPR STAMP "0x${BACKWARDS}")
  set(${OUT_BYTES} "${BYTES}" PARENT_SCOPE)
  set(${OUT_STAMP} "${STAMP}" PARENT_SCOPE)
endfunction()

function(EVENT)
  execute_process(COMMAND "${RECORD}" --status ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE STATUS)
  message("exit status ${STATUS}")
  if(NOT STATUS MATCHES "^9[89]$")
    message(FATAL_ERROR "rollover-record failed")
  endif()
endfunction()

message("== ${WHERE} holds job.txt and list.txt, copied from examples/")
SHOW(list.txt)

message("\n== The first event: rollover-record --status job.txt")
EVENT(job.txt)
SHOW(list.txt)
SHOW(rollover.log)
STAMP_OF(BYTES TODAY)
message("--- rollover.dat: the bytes ${BYTES}, the stamp ${TODAY}")

# Yesterday's stamp: the day before in the same year, or the last day of
# the year before.
math(EXPR YEAR "${TODAY} / 1000 + 1900")
math(EXPR DAY "${TODAY} % 1000")
if(DAY GREATER 0)
  math(EXPR YESTERDAY "${TODAY} - 1")
else()
  math(EXPR LAST "${YEAR} - 1")
  math(EXPR R4 "${LAST} % 4")
  math(EXPR R100 "${LAST} % 100")
  math(EXPR R400 "${LAST} % 400")
  set(DAYS 365)
  if((R4 EQUAL 0 AND NOT R100 EQUAL 0) OR R400 EQUAL 0)
    set(DAYS 366)
  endif()
  math(EXPR YESTERDAY "(${LAST} - 1900) * 1000 + ${DAYS} - 1")
endif()
set(OCTAL "")
foreach(SHIFT 0 8 16 24)
  math(EXPR B "(${YESTERDAY} >> ${SHIFT}) & 255")
  math(EXPR O1 "${B} / 64")
  math(EXPR O2 "${B} / 8 % 8")
  math(EXPR O3 "${B} % 8")
  string(APPEND OCTAL "\\${O1}${O2}${O3}")
endforeach()
execute_process(COMMAND printf "${OCTAL}" OUTPUT_FILE "${WORK}/rollover.dat" RESULT_VARIABLE WROTE)
if(NOT WROTE EQUAL 0)
  message(FATAL_ERROR "printf could not write ${WORK}/rollover.dat")
endif()
message("\n== A day later, made by writing yesterday's stamp, as if the first event had come then:
printf '${OCTAL}' > rollover.dat    # the stamp ${YESTERDAY}")
message("\n== The second event: rollover-record --status job.txt mail \"mail    queue empty 06:00\"")
EVENT(job.txt mail "mail    queue empty 06:00")
SHOW(list.txt)
file(GLOB KEPT RELATIVE "${WORK}" "${WORK}/list.txt.*-*-*")
foreach(NAME ${KEPT})
  SHOW(${NAME})
endforeach()
SHOW(rollover.log)
file(GLOB FILES RELATIVE "${WORK}" "${WORK}/*")
list(SORT FILES)
string(REPLACE ";" " " FILES "${FILES}")
message("--- the folder: ${FILES}")
