@ECHO OFF
REM A calling job for Windows: run it after each event. It records the
REM event with rollover-record.exe, which must be in this folder, in the
REM list that JOB.TXT in this folder names (lines 3 to 6: the data file,
REM the new list, the rollover file, the log; relative paths are taken from
REM this folder, whatever folder Task Scheduler starts it in).
REM   DAILY.BAT "NAME" "TEXT"   records that entry; JOB.TXT is only read
REM   DAILY.BAT                 records the entry of lines 1 and 2 of JOB.TXT
REM It exits with rollover-record's status: 0 once the event is on the disk,
REM 1 with one line on stderr when it is not. rollover-record.exe keeps the
REM finished day's list as LIST.TXT.YYYY-MM-DD, takes the lock, finishes an
REM event that was cut off, and refuses what it can't record.
REM
REM Give NAME and TEXT each in double quotes. What cmd passes arrives as it
REM was given: blanks at both ends, tabs, & | < > ^ ! $ ( ) \ a leading -,
REM any Unicode text and quotes in pairs. cmd itself can't pass an odd
REM number of quotes, & | < > ^ or a blank after an odd number of the text's
REM own quotes, a line end, or % as a caller's cmd expands it (write %% in a
REM batch file). Task Scheduler or a script can start rollover-record.exe
REM directly with any text: rollover-record.exe -- C:\lists\JOB.TXT NAME TEXT
SETLOCAL DISABLEDELAYEDEXPANSION
SET "EXE=%~dp0rollover-record.exe"
SET "JOB=%~dp0JOB.TXT"
SET ARG_NAME=%1
SET ARG_TEXT=%2
SET ARG_MORE=%3
IF DEFINED ARG_MORE GOTO MANY
IF NOT EXIST "%EXE%" GOTO NOEXE
IF NOT DEFINED ARG_NAME GOTO FROM_JOB
SET "WHAT=NAME"
SET V=.%1
CALL :QUOTE
IF ERRORLEVEL 1 GOTO CUT
SET "NAME=%V%"
REM rollover-record refuses a NAME without a TEXT, saying so.
IF NOT DEFINED ARG_TEXT GOTO NAME_ONLY
SET "WHAT=TEXT"
SET V=.%2
CALL :QUOTE
IF ERRORLEVEL 1 GOTO CUT
"%EXE%" -- "%JOB%" "%NAME:~1%" "%V:~1%"
EXIT /B %ERRORLEVEL%
:FROM_JOB
"%EXE%" -- "%JOB%"
EXIT /B %ERRORLEVEL%
:NAME_ONLY
"%EXE%" -- "%JOB%" "%NAME:~1%"
EXIT /B %ERRORLEVEL%

:MANY
>&2 ECHO DAILY.BAT: give NAME and TEXT each in double quotes, and nothing after them; nothing was changed.
EXIT /B 1
:NOEXE
>&2 ECHO DAILY.BAT: "%EXE%" was not found: put rollover-record.exe beside DAILY.BAT; nothing was changed.
EXIT /B 1
:CUT
>&2 ECHO DAILY.BAT: the %WHAT% was cut short: it holds a line end, or lacks its closing quote; nothing was changed.
EXIT /B 1

REM V, a dot and the argument as cmd gave it, becomes the dot and the text
REM in the quotes that the C library of rollover-record.exe reads back: a
REM quote as \", a backslash as "\\" (the quotes closed and opened again
REM around it, so that no backslash before a quote, the closing one
REM included, reads as an escape). Every # is made #1 first, so that #2 and
REM #3 stand for nothing but a quote and a backslash in between. The outer
REM quotes are taken off by hand, as Wine's cmd takes off every quote of an
REM argument with the ~ modifier. The dot keeps V defined when the text is
REM empty. Exits 1 when the argument starts with a quote and doesn't end
REM with one: cmd ends it at a line end.
:QUOTE
SET "FIRST=%V:~1,1%"
SET "FIRST=%FIRST:"=%"
SET "LAST=%V:~-1%"
SET "LAST=%LAST:"=%"
SET "REST=%V:~2%"
IF NOT DEFINED FIRST IF DEFINED LAST EXIT /B 1
IF NOT DEFINED FIRST IF NOT DEFINED REST EXIT /B 1
IF NOT DEFINED FIRST SET "V=.%V:~2,-1%"
SET "V=%V:#=#1%"
SET "V=%V:"=#2%"
SET "V=%V:\=#3%"
SET "V=%V:#3="\\"%"
SET "V=%V:#2=\"%"
SET "V=%V:#1=#%"
EXIT /B 0
