@ECHO OFF
REM A calling job for rollover on Windows: run it after each event.
REM   DAILY.BAT "NAME" "TEXT"   records that entry
REM   DAILY.BAT                 records the entry of lines 1 and 2 of JOB.TXT
REM It works in its own folder, whatever folder it was started in (Task
REM Scheduler with an empty "Start in"): put rollover.exe and JOB.TXT there.
REM Relative paths in JOB.TXT are taken from this folder: line 3 the data
REM file, 4 the new list, 5 the rollover file, 6 the log. JOB.TXT is only
REM read: with NAME and TEXT the event's own job file, LIST.TXT.job beside
REM the data file (NAME, TEXT, then lines 3 to 6), is written and run.
REM On a new day (status 98) the finished list is kept beside the data file
REM with the extension .OLD; on 98 and 99 the new list then takes the data
REM file's place. Any other status is a failure: the data file is left alone,
REM this run's log is shown (or why there is none), and the job exits 1.
REM
REM The entry. Give NAME and TEXT each in double quotes. Every character
REM cmd can pass arrives as it was given: blanks at both ends, tabs, & | < >
REM ^ ! $ ( ) \ a leading - and quotes in pairs. cmd itself can't pass: an
REM odd number of quotes (what follows the last one is read as commands),
REM & | < > ^ or a blank after an odd number of the text's own quotes (cmd
REM reads them outside quotes there), a CR (cmd drops it, as rollover does
REM on reading), and % as a caller's cmd expands it (%NAME% on a command
REM line; in a batch file write %%). A NAME or TEXT with a line end (cmd
REM cuts the argument there; Wine's passes it whole), a SUB character or
REM over 255 characters is refused, saying which, before anything is
REM touched. Non-ASCII text is written in the console's code page, as every
REM ECHO to a file: run CHCP 65001 before this job for UTF-8 (the limit
REM then counts characters, not bytes; a longer line is refused by
REM rollover). Wine's cmd, where this is tested, expands % inside the
REM arguments again, writes its ANSI code page whatever CHCP says, and
REM takes a text that is ON or OFF as a command of its ECHO.
REM
REM The job's own files are named after the data file, beside it (here
REM for LIST.TXT): LIST.TXT.job, LIST.TXT.lock, LIST.TXT.pending and
REM LIST.TXT.ran.
REM One event at a time: the folder LIST.TXT.lock beside the data file is
REM the lock (MD makes it or fails, atomically). An event waits for it for
REM five minutes and then fails. A job that was killed leaves it behind:
REM once no DAILY.BAT is running (Task Manager), remove the folder; the next
REM event then finishes the killed one's work.
REM
REM After a crash. Before the run, the note LIST.TXT.pending (a copy of the
REM rollover file's bytes) is written, and renamed LIST.TXT.ran once the run
REM has ended with 98 or 99 and left its new list. FINISH completes the
REM event from what is on the disk, and is called by the job then and by the
REM next event when it finds a note. The run ended when the note is .ran or
REM a stamp was stored since it: the rollover file no longer reads as the
REM note does (rollover.exe itself reads both, in a probe inside the lock
REM folder: Wine's FC always says "same"). Then the new list is complete,
REM and FINISH renames the data file to the .OLD name (if a stamp was stored
REM over one the note held: a rollover) and the new list over the data file,
REM each step skipped when done, then removes the note. Otherwise the
REM cut-off run's new list is removed with the note: that event's entry is
REM lost, the list is as if it had never come. A kill at any line thus
REM leaves a list and a kept list of a clean sequence of events, with or
REM without the killed one. A keep or move that fails exits 1 and leaves the
REM note, so that the next event finishes the day once the cause is gone. A
REM read-only LIST.OLD or LIST.TXT is not renamed over (Windows refuses to,
REM Wine's cmd would): that keep or move fails. cmd has no command that
REM flushes a file to the disk (no sync): after a power cut a rename may be
REM lost although the job exited 0.
REM COPY and MOVE are checked by the files they leave, not by ERRORLEVEL,
REM which some versions of cmd leave as it was when they succeed.
SETLOCAL DISABLEDELAYEDEXPANSION
CD /D "%~dp0"
SET "JOB=JOB.TXT"

REM The entry, taken with its quotes so that cmd parses it as the caller's
REM cmd did, then without the outer ones. Written only through FOR /F, whose
REM eol and delims below are a SUB character (26), refused in an entry.
SET ENTRY=
SET ARG_NAME=%1
SET ARG_TEXT=%2
SET ARG_MORE=%3
IF DEFINED ARG_MORE GOTO MANYARGS
IF DEFINED ARG_NAME SET ENTRY=1
IF DEFINED ENTRY IF NOT DEFINED ARG_TEXT GOTO ONEARG
IF NOT DEFINED ENTRY GOTO ENTRY_DONE
REM One that starts with a quote and doesn't end with one was cut short:
REM cmd ends a line at a line end, in an argument too.
SET "ARG_FIRST=%ARG_NAME:~0,1%"
SET "ARG_FIRST=%ARG_FIRST:"=%"
SET "ARG_LAST=%ARG_NAME:~-1%"
SET "ARG_LAST=%ARG_LAST:"=%"
SET "ARG_REST=%ARG_NAME:~1%"
IF NOT DEFINED ARG_FIRST IF DEFINED ARG_LAST GOTO CUTNAME
IF NOT DEFINED ARG_FIRST IF NOT DEFINED ARG_REST GOTO CUTNAME
IF NOT DEFINED ARG_FIRST SET "ARG_NAME=%ARG_NAME:~1,-1%"
SET "ARG_FIRST=%ARG_TEXT:~0,1%"
SET "ARG_FIRST=%ARG_FIRST:"=%"
SET "ARG_LAST=%ARG_TEXT:~-1%"
SET "ARG_LAST=%ARG_LAST:"=%"
SET "ARG_REST=%ARG_TEXT:~1%"
IF NOT DEFINED ARG_FIRST IF DEFINED ARG_LAST GOTO CUTTEXT
IF NOT DEFINED ARG_FIRST IF NOT DEFINED ARG_REST GOTO CUTTEXT
IF NOT DEFINED ARG_FIRST SET "ARG_TEXT=%ARG_TEXT:~1,-1%"
IF DEFINED ARG_NAME IF NOT "%ARG_NAME:~0,255%"=="%ARG_NAME%" GOTO LONGNAME
IF DEFINED ARG_TEXT IF NOT "%ARG_TEXT:~0,255%"=="%ARG_TEXT%" GOTO LONGTEXT
FOR /F "tokens=2 delims=" %%A IN ("x%ARG_NAME%x") DO GOTO SUBNAME
FOR /F "tokens=2 delims=" %%A IN ("x%ARG_TEXT%x") DO GOTO SUBTEXT
:ENTRY_DONE

IF NOT EXIST "%JOB%" GOTO NOJOB
CALL :ITEM 3 DATA
CALL :ITEM 4 NEW
CALL :ITEM 5 ROL
CALL :ITEM 6 LOG
IF "%DATA%"=="" GOTO BADJOB
IF "%NEW%"=="" GOTO BADJOB
IF "%ROL%"=="" GOTO BADJOB
IF "%LOG%"=="" GOTO BADJOB
REM Windows drops blanks at a path's end, Linux keeps them: refused.
SET "EDGES=|%DATA%|%NEW%|%ROL%|%LOG%|"
IF NOT "%EDGES:| =%"=="%EDGES%" GOTO BLANKPATH
IF NOT "%EDGES: |=%"=="%EDGES%" GOTO BLANKPATH
IF NOT "%EDGES:|	=%"=="%EDGES%" GOTO BLANKPATH
IF NOT "%EDGES:	|=%"=="%EDGES%" GOTO BLANKPATH
FOR %%F IN ("%JOB%") DO SET "JOB_AT=%%~fF"
FOR %%F IN ("%DATA%") DO SET "DATA_AT=%%~fF"
FOR %%F IN ("%DATA%") DO SET "DATA_DIR=%%~dpF"
FOR %%F IN ("%DATA%") DO SET "KEPT=%%~dpnF.OLD"
FOR %%F IN ("%NEW%") DO SET "NEW_AT=%%~fF"
FOR %%F IN ("%ROL%") DO SET "ROL_AT=%%~fF"
FOR %%F IN ("%LOG%") DO SET "LOG_AT=%%~fF"
SET "LOCK=%DATA_AT%.lock"
SET "NOTE=%DATA_AT%.pending"
SET "RAN=%DATA_AT%.ran"
SET "EVJOB=%DATA_AT%.job"
SET "PROBE=%LOCK%\PROBE.TXT"
SET "RUNJOB=%JOB%"
IF DEFINED ENTRY SET "RUNJOB=%EVJOB%"
SET "KIND="
FOR %%F IN ("%DATA_DIR%.") DO SET "KIND=%%~aF"
IF NOT "%KIND:~0,1%"=="d" GOTO NODIR
FOR %%F IN ("%JOB_AT%" "%DATA_AT%" "%NEW_AT%" "%ROL_AT%" "%KEPT%" "%LOCK%" "%NOTE%" "%RAN%" "%EVJOB%") DO IF /I "%LOG_AT%"=="%%~F" GOTO BADJOB
FOR %%F IN ("%DATA_AT%" "%NEW_AT%" "%ROL_AT%") DO IF /I "%KEPT%"=="%%~F" GOTO BADJOB

REM One event at a time: a second MD of the same folder fails.
SET /A TRIES=0
:LOCK
MD "%LOCK%" 2>NUL
IF NOT ERRORLEVEL 1 GOTO LOCKED
SET /A TRIES+=1
IF %TRIES% GEQ 300 GOTO BUSY
ping -n 2 127.0.0.1 >NUL
GOTO LOCK
:LOCKED

REM A line end that did arrive (Wine's cmd passes one whole) is found by
REM writing the entry into the lock folder and reading it back: the first
REM line read is then shorter. Nothing else is touched before this.
IF NOT DEFINED ENTRY GOTO CHECKED
SET "BACK_AT=%LOCK%\ENTRY.TXT"
FOR /F "eol= delims=" %%A IN ("x%ARG_NAME%x") DO >"%BACK_AT%" ECHO.%%A
SET "BACK="
FOR /F "usebackq eol= delims=" %%L IN ("%BACK_AT%") DO IF NOT DEFINED BACK SET "BACK=%%L"
IF NOT DEFINED BACK GOTO NOBACK
SET "SAME="
SETLOCAL ENABLEDELAYEDEXPANSION
IF "!BACK!"=="x!ARG_NAME!x" ENDLOCAL & SET SAME=1
IF NOT DEFINED SAME ENDLOCAL
IF NOT DEFINED SAME GOTO LFNAME
FOR /F "eol= delims=" %%A IN ("x%ARG_TEXT%x") DO >"%BACK_AT%" ECHO.%%A
SET "BACK="
FOR /F "usebackq eol= delims=" %%L IN ("%BACK_AT%") DO IF NOT DEFINED BACK SET "BACK=%%L"
IF NOT DEFINED BACK GOTO NOBACK
SET "SAME="
SETLOCAL ENABLEDELAYEDEXPANSION
IF "!BACK!"=="x!ARG_TEXT!x" ENDLOCAL & SET SAME=1
IF NOT DEFINED SAME ENDLOCAL
IF NOT DEFINED SAME GOTO LFTEXT
:CHECKED

REM An earlier event that was cut off is finished first.
SET "KNOWN="
SET "NOTE_AT="
IF EXIST "%NOTE%" SET "NOTE_AT=%NOTE%"
IF EXIST "%RAN%" SET "NOTE_AT=%RAN%"
IF NOT DEFINED NOTE_AT GOTO FINISHED
CALL :FINISH
IF ERRORLEVEL 1 GOTO EARLIER
:FINISHED

IF NOT DEFINED ENTRY GOTO WRITTEN
IF EXIST "%EVJOB%" DEL /F /Q "%EVJOB%" 2>NUL
IF EXIST "%EVJOB%" GOTO NOEVJOB
IF NOT DEFINED ARG_NAME >>"%EVJOB%" ECHO.
IF DEFINED ARG_NAME FOR /F "eol= delims=" %%A IN ("%ARG_NAME%") DO >>"%EVJOB%" ECHO.%%A
IF NOT DEFINED ARG_TEXT >>"%EVJOB%" ECHO.
IF DEFINED ARG_TEXT FOR /F "eol= delims=" %%A IN ("%ARG_TEXT%") DO >>"%EVJOB%" ECHO.%%A
FOR /F "eol= delims=" %%A IN ("%DATA%") DO >>"%EVJOB%" ECHO.%%A
FOR /F "eol= delims=" %%A IN ("%NEW%") DO >>"%EVJOB%" ECHO.%%A
FOR /F "eol= delims=" %%A IN ("%ROL%") DO >>"%EVJOB%" ECHO.%%A
FOR /F "eol= delims=" %%A IN ("%LOG%") DO >>"%EVJOB%" ECHO.%%A
SET "JOB_SAYS="
FOR /F "usebackq skip=5 eol=| delims=" %%L IN ("%EVJOB%") DO SET "JOB_SAYS=%%L"
IF NOT "%JOB_SAYS%"=="%LOG%" GOTO NOEVJOB
:WRITTEN

REM Whatever log is there after the run is this run's; NUL is no file.
IF /I "%LOG%"=="NUL" GOTO NOTE
IF EXIST "%LOG%" DEL /F /Q "%LOG%" 2>NUL
IF EXIST "%LOG%" GOTO OLDLOG
:NOTE
SET "KIND_OF=%ROL%"
CALL :KIND
SET "ROL_SIZE=0"
IF "%KIND%"=="file" FOR %%F IN ("%ROL%") DO SET "ROL_SIZE=%%~zF"
IF "%KIND%"=="file" COPY /B "%ROL%" "%NOTE%" >NUL 2>NUL
IF NOT "%KIND%"=="file" TYPE NUL >"%NOTE%"
SET "NOTE_SIZE="
FOR %%F IN ("%NOTE%") DO IF EXIST "%%~F" SET "NOTE_SIZE=%%~zF"
IF NOT "%NOTE_SIZE%"=="%ROL_SIZE%" GOTO NONOTE

rollover.exe "%RUNJOB%"
SET STATUS=%ERRORLEVEL%
IF "%STATUS%"=="98" GOTO DONE
IF "%STATUS%"=="99" GOTO DONE
GOTO FAILED
:DONE
IF NOT EXIST "%NEW%" GOTO FAILED
MOVE /Y "%NOTE%" "%RAN%" >NUL 2>NUL
IF EXIST "%NOTE%" GOTO NORAN
SET "KNOWN=%STATUS%"
CALL :FINISH
IF ERRORLEVEL 1 GOTO UNFINISHED
SET CODE=0
GOTO UNLOCK

:FAILED
REM rollover leaves the stamp as it was on a failure; a stand-in or a crash
REM may not: the note puts it back, copied into the lock folder and renamed
REM over the rollover file, so that a full disk can't leave it cut short.
FOR %%F IN ("%NOTE%") DO SET "NOTE_SIZE=%%~zF"
SET "KIND_OF=%ROL%"
CALL :KIND
IF NOT "%KIND%"=="file" GOTO PUT_BACK
IF "%NOTE_SIZE%"=="0" DEL /F /Q "%ROL%" 2>NUL
IF "%NOTE_SIZE%"=="0" GOTO PUT_BACK
COPY /B "%NOTE%" "%LOCK%\STAMP.DAT" >NUL 2>NUL
SET "COPY_SIZE="
FOR %%F IN ("%LOCK%\STAMP.DAT") DO IF EXIST "%%~F" SET "COPY_SIZE=%%~zF"
IF "%COPY_SIZE%"=="%NOTE_SIZE%" MOVE /Y "%LOCK%\STAMP.DAT" "%ROL%" >NUL 2>NUL
:PUT_BACK
SET "KIND_OF=%NEW%"
CALL :KIND
IF "%KIND%"=="file" DEL /F /Q "%NEW%" 2>NUL
DEL /F /Q "%NOTE%" 2>NUL
IF "%STATUS%"=="9009" GOTO NOEXE
IF "%STATUS%"=="98" GOTO NONEW
IF "%STATUS%"=="99" GOTO NONEW
IF /I "%LOG%"=="NUL" GOTO NULLOG
SET "KIND_OF=%LOG%"
CALL :KIND
IF NOT "%KIND%"=="file" GOTO NOLOG
FOR %%F IN ("%LOG%") DO IF "%%~zF"=="0" GOTO EMPTYLOG
SET "MSG=rollover.exe %RUNJOB% failed with status %STATUS%; its log %LOG% says:"
CALL :SAY
TYPE "%LOG%" 1>&2
GOTO FAIL

:MANYARGS
SET "MSG=give NAME and TEXT each in double quotes, and nothing after them."
GOTO SAYFAIL
:ONEARG
SET "MSG=give NAME and TEXT both, or neither."
GOTO SAYFAIL
:LONGNAME
SET "MSG=the entry name is longer than 255 characters."
GOTO SAYFAIL
:LONGTEXT
SET "MSG=the entry text is longer than 255 characters."
GOTO SAYFAIL
:SUBNAME
SET "MSG=the entry name holds a SUB character (26), which ends a text file."
GOTO SAYFAIL
:SUBTEXT
SET "MSG=the entry text holds a SUB character (26), which ends a text file."
GOTO SAYFAIL
:CUTNAME
SET "MSG=the entry name was cut short: it holds a line end, or lacks its closing quote."
GOTO SAYFAIL
:CUTTEXT
SET "MSG=the entry text was cut short: it holds a line end, or lacks its closing quote."
GOTO SAYFAIL
:NOJOB
SET "MSG=there is no %JOB% in %CD%."
GOTO SAYFAIL
:BADJOB
SET "MSG=lines 3 to 6 of %JOB% must name the data file, the new list, the rollover file and the log, and the log must be a file of its own."
GOTO SAYFAIL
:BLANKPATH
SET "MSG=a path in lines 3 to 6 of %JOB% starts or ends with a blank, which Windows drops."
GOTO SAYFAIL
:NODIR
SET "MSG=the data file's folder %DATA_DIR% doesn't exist."
GOTO SAYFAIL
:BUSY
SET "MSG=another event has held the lock %LOCK% for five minutes. If no DAILY.BAT is running, a killed one left it: remove the folder, and the next event finishes its work."
GOTO SAYFAIL
:EARLIER
SET "MSG=an earlier event that was cut off is still to be finished (%NOTE_AT%): %MSG% The next event retries."
SET CODE=1
GOTO SAYUNLOCK
:LFNAME
SET "MSG=the entry name holds a line end."
GOTO SAYUNLOCK1
:LFTEXT
SET "MSG=the entry text holds a line end."
GOTO SAYUNLOCK1
:NOBACK
SET "MSG=the entry can't be written in the lock folder %LOCK%: the disk may be full."
GOTO SAYUNLOCK1
:NOEVJOB
SET "MSG=the event's job file %EVJOB% can't be written."
GOTO SAYUNLOCK1
:OLDLOG
SET "MSG=the earlier log %LOG% can't be removed."
GOTO SAYUNLOCK1
:NONOTE
IF EXIST "%NOTE%" DEL /F /Q "%NOTE%" 2>NUL
SET "MSG=the note %NOTE% can't be written: the disk may be full. rollover was not run."
GOTO SAYUNLOCK1
:NOEXE
SET "MSG=rollover.exe was not found, neither in this folder nor on PATH."
GOTO SAYUNLOCK1
:NONEW
SET "MSG=rollover.exe exited %STATUS% but left no new list %NEW%."
GOTO SAYUNLOCK1
:NULLOG
SET "MSG=rollover.exe %RUNJOB% failed with status %STATUS%; its log goes to NUL."
GOTO SAYUNLOCK1
:NOLOG
SET "MSG=rollover.exe %RUNJOB% failed and wrote no log: %RUNJOB% can't be read or has a line too long, or the log %LOG% can't be created."
GOTO SAYUNLOCK1
:EMPTYLOG
SET "MSG=rollover.exe %RUNJOB% failed with status %STATUS% and its log %LOG% is empty: the disk may be full."
GOTO SAYUNLOCK1
:NORAN
SET "MSG=the note %NOTE% can't be renamed to %RAN%: the next event finishes a new day, and drops this event's entry on the same day."
GOTO SAYUNLOCK1
:UNFINISHED
SET "MSG=%MSG% The next event finishes it."
GOTO SAYUNLOCK1

:SAYFAIL
CALL :SAY
EXIT /B 1
:SAYUNLOCK1
SET CODE=1
:SAYUNLOCK
CALL :SAY
GOTO UNLOCK
:FAIL
SET CODE=1
:UNLOCK
RD /S /Q "%LOCK%" 2>NUL
EXIT /B %CODE%

REM Shows MSG on stderr; through FOR /F, so that no character in a path
REM is taken for a command.
:SAY
FOR /F "eol= delims=" %%M IN ("DAILY.BAT: %MSG%") DO >&2 ECHO.%%M
EXIT /B 0

REM Sets KIND to file, folder or nothing for the path KIND_OF (a path
REM handed to CALL would have its carets doubled), and ATTRS to its
REM attributes (the second is r when it is read-only).
:KIND
SET "KIND="
FOR %%F IN ("%KIND_OF%") DO SET "KIND=%%~aF"
SET "ATTRS=%KIND%"
IF NOT DEFINED KIND EXIT /B 0
IF "%KIND:~0,1%"=="d" (SET "KIND=folder") ELSE SET "KIND=file"
EXIT /B 0

REM Completes the event that wrote the note; every step is skipped once
REM done, so that the next FINISH completes a FINISH cut off. KNOWN is
REM rollover's status when this job ran it; empty for a note NOTE_AT found
REM at the start, when the note's name (.ran once the run ended) or a stamp
REM stored since the note tells that the run ended. Exits 1 with MSG when a
REM step fails.
:FINISH
SET "ROLLED="
IF "%KNOWN%"=="98" SET ROLLED=1
IF DEFINED KNOWN GOTO MOVES
SET "STAMP_OF=%ROL%"
CALL :STAMP
IF ERRORLEVEL 1 EXIT /B 1
SET "STAMP_NOW=%STAMP%"
SET "STAMP_OF=%NOTE_AT%"
CALL :STAMP
IF ERRORLEVEL 1 EXIT /B 1
IF NOT "%STAMP%"=="%STAMP_NOW%" GOTO STORED
IF /I NOT "%NOTE_AT%"=="%RAN%" GOTO UNDONE
GOTO MOVES
:STORED
IF NOT "%STAMP:~0,9%"=="Previous:" GOTO MOVES
SET ROLLED=1
:MOVES
SET "KIND_OF=%NEW%"
CALL :KIND
IF NOT "%KIND%"=="file" GOTO MOVED
SET "KIND_OF=%DATA%"
CALL :KIND
IF DEFINED ROLLED IF "%KIND%"=="file" GOTO KEEP
IF "%KIND%"=="file" IF "%ATTRS:~1,1%"=="r" GOTO DATARO
GOTO NEWLIST
:KEEP
SET "KIND_OF=%KEPT%"
CALL :KIND
IF "%KIND%"=="folder" GOTO KEPTDIR
IF "%KIND%"=="file" IF "%ATTRS:~1,1%"=="r" GOTO KEPTRO
MOVE /Y "%DATA%" "%KEPT%" >NUL 2>NUL
IF EXIST "%DATA%" GOTO NOKEEP
:NEWLIST
MOVE /Y "%NEW%" "%DATA%" >NUL 2>NUL
IF EXIST "%NEW%" GOTO NOMOVE
:MOVED
IF EXIST "%RAN%" DEL /F /Q "%RAN%" 2>NUL
IF EXIST "%RAN%" GOTO NOUNRAN
IF EXIST "%NOTE%" DEL /F /Q "%NOTE%" 2>NUL
IF EXIST "%NOTE%" GOTO NOUNNOTE
EXIT /B 0
:UNDONE
REM No stamp stored: the run may have been cut off while writing the new
REM list, which is removed.
SET "KIND_OF=%NEW%"
CALL :KIND
IF "%KIND%"=="file" DEL /F /Q "%NEW%" 2>NUL
IF EXIST "%NEW%" GOTO NOUNNEW
GOTO MOVED
:KEPTDIR
SET "MSG=the finished list %DATA% can't be kept as %KEPT%, which is a folder."
EXIT /B 1
:KEPTRO
SET "MSG=the finished list %DATA% can't be kept as %KEPT%, which is read-only."
EXIT /B 1
:DATARO
SET "MSG=the new list %NEW% can't be moved over %DATA%, which is read-only."
EXIT /B 1
:NOKEEP
SET "MSG=the finished list %DATA% can't be renamed to %KEPT%."
EXIT /B 1
:NOMOVE
SET "MSG=the new list %NEW% can't be moved over %DATA%."
EXIT /B 1
:NOUNNOTE
SET "MSG=the note %NOTE% can't be removed."
EXIT /B 1
:NOUNRAN
SET "MSG=the note %RAN% can't be removed."
EXIT /B 1
:NOUNNEW
SET "MSG=the new list %NEW% of the cut-off run can't be removed."
EXIT /B 1

REM Sets STAMP to the third line of rollover's log for a copy of the file
REM STAMP_OF (the stamp it reads, or none): rollover.exe reads both the rollover
REM file and the note as the run does. Exits 1 with MSG when it can't.
:STAMP
SET "STAMP="
IF EXIST "%LOCK%\PROBE.DAT" DEL /F /Q "%LOCK%\PROBE.DAT" 2>NUL
SET "KIND_OF=%STAMP_OF%"
CALL :KIND
IF "%KIND%"=="file" COPY /B "%STAMP_OF%" "%LOCK%\PROBE.DAT" >NUL 2>NUL
> "%PROBE%" ECHO.probe
>>"%PROBE%" ECHO.probe
>>"%PROBE%" ECHO.NUL
>>"%PROBE%" ECHO.NUL
FOR /F "eol= delims=" %%A IN ("%LOCK%\PROBE.DAT") DO >>"%PROBE%" ECHO.%%A
FOR /F "eol= delims=" %%A IN ("%LOCK%\PROBE.LOG") DO >>"%PROBE%" ECHO.%%A
IF EXIST "%LOCK%\PROBE.LOG" DEL /F /Q "%LOCK%\PROBE.LOG" 2>NUL
rollover.exe "%PROBE%"
FOR /F "usebackq skip=2 eol=| delims=" %%L IN ("%LOCK%\PROBE.LOG") DO IF NOT DEFINED STAMP SET "STAMP=%%L"
IF DEFINED STAMP EXIT /B 0
SET "MSG=rollover.exe can't read the stamp of %STAMP_OF%."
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
