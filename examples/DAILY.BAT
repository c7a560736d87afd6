@ECHO OFF
REM A calling job for rollover on Windows: run it after each event.
REM It works in its own folder, whatever folder it was started in (Task
REM Scheduler with an empty "Start in"): put rollover.exe and JOB.TXT there.
REM Relative paths in JOB.TXT are taken from this folder. The paths come from
REM JOB.TXT: line 3 the data file, 4 the new list, 5 the rollover file, 6 the
REM log.
REM On a new day (status 98) the finished list is kept beside the data file
REM with the extension .OLD; on 98 and 99 the new list then takes the data
REM file's place. Any other status is a failure: the data file is left alone,
REM this run's log is shown (or why there is none), and the job exits 1.
REM COPY and MOVE are checked by the files they leave, not by ERRORLEVEL,
REM which some versions of cmd leave as it was when they succeed.
REM Nothing here keeps two events apart: let the scheduler start one at a
REM time (Task Scheduler: "Queue a new instance").
SETLOCAL
CD /D "%~dp0"
SET "JOB=JOB.TXT"
IF NOT EXIST "%JOB%" GOTO NOJOB
CALL :ITEM 3 DATA
CALL :ITEM 4 NEW
CALL :ITEM 5 ROL
CALL :ITEM 6 LOG
IF "%DATA%"=="" GOTO BADJOB
IF "%NEW%"=="" GOTO BADJOB
IF "%LOG%"=="" GOTO BADJOB
FOR %%F IN ("%JOB%") DO SET "JOB_AT=%%~fF"
FOR %%F IN ("%DATA%") DO SET "DATA_AT=%%~fF"
FOR %%F IN ("%DATA%") DO SET "KEPT=%%~dpnF.OLD"
FOR %%F IN ("%NEW%") DO SET "NEW_AT=%%~fF"
SET "ROL_AT="
IF NOT "%ROL%"=="" FOR %%F IN ("%ROL%") DO SET "ROL_AT=%%~fF"
FOR %%F IN ("%LOG%") DO SET "LOG_AT=%%~fF"
IF /I "%LOG_AT%"=="%JOB_AT%" GOTO BADJOB
IF /I "%LOG_AT%"=="%DATA_AT%" GOTO BADJOB
IF /I "%LOG_AT%"=="%NEW_AT%" GOTO BADJOB
IF /I "%LOG_AT%"=="%ROL_AT%" GOTO BADJOB
IF /I "%KEPT%"=="%DATA_AT%" GOTO BADJOB
REM Whatever log is there after the run is this run's; NUL is no file.
IF /I "%LOG%"=="NUL" GOTO RUN
IF EXIST "%LOG%" DEL "%LOG%" 2>NUL
IF EXIST "%LOG%" GOTO OLDLOG

:RUN

rollover.exe "%JOB%"
SET STATUS=%ERRORLEVEL%
IF "%STATUS%"=="98" GOTO NEWDAY
IF "%STATUS%"=="99" GOTO SAMEDAY
GOTO FAILED

:NEWDAY
IF NOT EXIST "%NEW%" GOTO NONEW
IF NOT EXIST "%DATA%" GOTO SAMEDAY
IF EXIST "%KEPT%" DEL "%KEPT%"
COPY "%DATA%" "%KEPT%" >NUL
IF NOT EXIST "%KEPT%" GOTO NOKEEP
:SAMEDAY
IF NOT EXIST "%NEW%" GOTO NONEW
MOVE /Y "%NEW%" "%DATA%" >NUL
IF EXIST "%NEW%" GOTO NOMOVE
EXIT /B 0

:FAILED
IF "%STATUS%"=="9009" GOTO NOEXE
ECHO DAILY.BAT: rollover.exe %JOB% failed with status %STATUS%. 1>&2
IF NOT EXIST "%LOG%" GOTO NOLOG
TYPE "%LOG%" 1>&2
EXIT /B 1
:NOLOG
ECHO DAILY.BAT: rollover wrote no log: %JOB% can't be read or has a line too long, or the log %LOG% can't be created. 1>&2
EXIT /B 1
:NOEXE
ECHO DAILY.BAT: rollover.exe was not found, neither in this folder nor on PATH. 1>&2
EXIT /B 1
:NOJOB
ECHO DAILY.BAT: there is no %JOB% in %CD%. 1>&2
EXIT /B 1
:BADJOB
ECHO DAILY.BAT: lines 3, 4 and 6 of %JOB% must name the data file, the new list and the log, and the log must be a file of its own. 1>&2
EXIT /B 1
:OLDLOG
ECHO DAILY.BAT: the earlier log %LOG% can't be removed. 1>&2
EXIT /B 1
:NONEW
ECHO DAILY.BAT: rollover.exe exited %STATUS% but left no new list %NEW%. 1>&2
EXIT /B 1
:NOKEEP
ECHO DAILY.BAT: the finished list %DATA% can't be kept as %KEPT%. 1>&2
EXIT /B 1
:NOMOVE
ECHO DAILY.BAT: the new list %NEW% can't be moved over %DATA%. 1>&2
EXIT /B 1

REM Sets variable %2 to line %1 of the job file, or to nothing when that line
REM is empty or missing. skip counts every line, but cmd's FOR /F passes over
REM empty lines (Wine's gives them as empty values), so line %1 is empty too
REM when as many lines are read from it on as from the line after it on.
:ITEM
SET "%2="
SET TAKEN=
SET /A FROM=%1-1
SET /A HERE=0
SET /A NEXT=0
FOR /F "usebackq skip=%FROM% eol=| delims=" %%L IN ("%JOB%") DO (
  IF NOT DEFINED TAKEN SET "%2=%%L"
  SET TAKEN=1
  SET /A HERE+=1
)
FOR /F "usebackq skip=%1 eol=| delims=" %%L IN ("%JOB%") DO SET /A NEXT+=1
IF %HERE%==%NEXT% SET "%2="
EXIT /B 0
