@ECHO OFF
REM A calling job for rollover: run it after each event.
REM On a new day (ERRORLEVEL 98) the finished list is kept as LIST.OLD;
REM on 98 and 99 the new list then takes the place of LIST.TXT.
REM IF ERRORLEVEL n means n or more: the highest status is tested first.
REM COPY and MOVE are checked by the files they leave, not by ERRORLEVEL,
REM which some versions of CMD leave as it was when they succeed.
rollover.exe JOB.TXT
IF ERRORLEVEL 99 GOTO SAMEDAY
IF ERRORLEVEL 98 GOTO NEWDAY
IF ERRORLEVEL 1 GOTO FAILED
GOTO FAILED
:NEWDAY
IF NOT EXIST LIST.TXT GOTO SAMEDAY
IF EXIST LIST.OLD DEL LIST.OLD
COPY LIST.TXT LIST.OLD >NUL
IF NOT EXIST LIST.OLD GOTO FAILED
:SAMEDAY
MOVE /Y LIST.NEW LIST.TXT >NUL
IF EXIST LIST.NEW GOTO FAILED
EXIT /B 0
:FAILED
ECHO DAILY.BAT: the run of rollover or the move of its new list failed. 1>&2
TYPE ROLLOVER.LOG 1>&2
EXIT /B 1
