// The cases of the run: command line, job file, log, day stamp, exit status,
// and the refusal of a job that names one file twice.
#include "harness.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

const std::string OLD_LOG = DOS({"an earlier run's log"});
const std::string LIST = DOS({"bob: out until 12:00", "alice: at lunch", "carol: in a meeting"});
const std::string ENTRY = "alice: back at 14:00";
const std::string JOB_TXT = JOB("alice", ENTRY);
// LIST without alice's line, then her new entry.
const std::string CARRIED = DOS({"bob: out until 12:00", "carol: in a meeting", ENTRY});
const std::string AFRESH = DOS({ENTRY});

std::string LOG_FIRST(int32_t CURR, const std::string &LAST = "No Date Rollover")
{
    return DOS({"alice", "Current:  " + std::to_string(CURR), "File not found:rol.dat", LAST});
}

std::string LOG_AFTER(int32_t CURR, int32_t PREV, const std::string &LAST)
{
    return DOS({"alice", "Current:  " + std::to_string(CURR), "Previous: " + std::to_string(PREV), LAST});
}

} // namespace

TEST(CommandLine, AnythingButOneArgumentFailsAndWritesNothing)
{
    FILES F = {{"log.txt", OLD_LOG}, {"data.txt", LIST}};
    RUN_ALL({
        {"no argument", F, 1, {}, NO_CLOCK, JOB_TXT, {}},
        {"two arguments", F, 1, {}, NO_CLOCK, JOB_TXT, {"job.txt", "job.txt"}},
    });
}

TEST(JobFile, OneThatCantBeReadFailsAndWritesNothing)
{
    FILES F = {{"log.txt", OLD_LOG}, {"rol.dat", STAMP(DAY.CURR - 1)}, {"data.txt", LIST}};
    CASE MISSING = {"missing job file", F, 1, {}};
    MISSING.ARGS = {"nojob.txt"};
    CASE EMPTY_ARG = {"empty argument", F, 1, {}};
    EMPTY_ARG.ARGS = {""};
    CASE FOLDER = {"job file is a folder", F, 1, {}};
    FOLDER.BEFORE["job.txt/"] = "";
    CASE DENIED = {"job file without read permission", F, 1, {}};
    DENIED.BEFORE["job.txt"] = JOB_TXT;
    DENIED.MODES["job.txt"] = 0200;
    CASE EMPTY = {"empty job file: every item empty, so no log", F, 1, {}};
    EMPTY.BEFORE["job.txt"] = "";
    CASE NAME_ONLY = {"job file ends in its first line", F, 1, {}};
    NAME_ONLY.BEFORE["job.txt"] = "alice";
    RUN_ALL({MISSING, EMPTY_ARG, FOLDER, DENIED, EMPTY, NAME_ONLY});
}

TEST(Log, OneThatCantBeCreatedFailsAndNothingElseIsTouched)
{
    FILES F = {{"data.txt", LIST}, {"rol.dat", STAMP(DAY.CURR - 1)}, {"ro/", ""}, {"logs/", ""}};
    std::vector<CASE> CASES = {
        {"five-line job file: no log path", F, 1, {}, NO_CLOCK, DOS({"alice", ENTRY, "data.txt", "new.txt", "rol.dat"})},
        {"empty log path", F, 1, {}, NO_CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "")},
        {"log in a missing folder", F, 1, {}, NO_CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "nodir/log.txt")},
        {"log path is a folder", F, 1, {}, NO_CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "logs")},
        {"log in a read-only folder", F, 1, {}, NO_CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "ro/log.txt")},
        {"SUB before the log path", F, 1, {}, NO_CLOCK, DOS({"alice", ENTRY, "data.txt", "new.txt", "rol.dat"}) + "\x1a" + "log.txt\r\n"},
    };
    for (CASE &C : CASES)
        C.MODES["ro"] = 0555;
    RUN_ALL(CASES);
}

// Each run's log is its own: an earlier one, longer than this run's, is
// emptied first.
TEST(Log, EmptiedByEachRun)
{
    RUN_CASE({"an earlier log longer than this run's",
              {{"data.txt", LIST}, {"rol.dat", STAMP(DAY.CURR)}, {"log.txt", DOS(std::vector<std::string>(20, "an earlier run's log"))}},
              99,
              {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR, "No Date Rollover")}, {"new.txt", CARRIED}},
              DAY.CLOCK,
              JOB_TXT});
}

// The items read from the job file name the files the run reads and
// writes. Each rule of the lines is the unit test's (ReadJob.*).
TEST(JobFile, LinesBecomeItemsAsWritten)
{
    RUN_CASE({"CR LF job file",
              {{"data.txt", LIST}, {"log.txt", OLD_LOG}},
              99,
              {{"log.txt", LOG_FIRST(DAY.CURR)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(DAY.CURR)}},
              DAY.CLOCK,
              JOB_TXT});
}

TEST(JobFile, ItemsOfFullLength)
{
    // 255 characters fill an item and its line end is consumed: the next
    // line is the next item. The paths have 200-character folders in front.
    const std::string L255_NAME(255, 'n'), L255_DATA(255, 'd');
    const std::string DIR = std::string(200, 'f') + "/";
    auto PATH = [&](char C) { return DIR + std::string(255 - DIR.size(), C); };
    const std::string DATA = PATH('a'), NEW = PATH('b'), ROL = PATH('c'), LOG = PATH('e');
    CASE C = {"255 characters on each of the six lines",
              {{DIR, ""}, {DATA, DOS({"kept", L255_NAME})}},
              99,
              {{LOG, DOS({L255_NAME, CURRENT(), "File not found:" + ROL, "No Date Rollover"})},
               {NEW, DOS({"kept", L255_DATA})},
               {ROL, STAMP(DAY.CURR)}},
              DAY.CLOCK};
    C.BEFORE["job.txt"] = JOB(L255_NAME, L255_DATA, DATA, NEW, ROL, LOG);
    RUN_CASE(C);
}

TEST(JobFile, LineTooLongForItsItemIsRefusedAndNothingIsWritten)
{
    // A line too long used to leave its rest for the next item, so that every
    // later path named the wrong file: the new list went over the data file,
    // the log over the rollover file. Now nothing at all is touched, not even
    // the log of the first 255 characters of a log path too long. Which lines
    // are refused is the unit test's (ReadJob.LineThatDoesNotFitItsItemIsRefused).
    const std::string LONG_DIR = std::string(200, 'd') + "/";
    const std::string PATH256 = LONG_DIR + std::string(256 - LONG_DIR.size(), 'p');
    FILES F = {{"data.txt", LIST},
               {"log.txt", OLD_LOG},
               {"rol.dat", STAMP(DAY.CURR - 1)},
               {"new.txt", DOS({"an earlier new list"})},
               {LONG_DIR, ""}};
    RUN_CASE({"256-character log path", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", PATH256)});
}

TEST(JobFile, OneThatIsNotTextIsRefusedAndNothingIsWritten)
{
    // A NUL cuts the item at it: the new list would go to "new.txt". UTF-16,
    // with its mark and without, is the unit test's
    // (ReadJob.JobFileThatIsNotTextIsRefused).
    RUN_CASE({"a NUL in the new-list path",
              {{"data.txt", LIST}, {"log.txt", OLD_LOG}, {"rol.dat", STAMP(DAY.CURR - 1)}},
              1,
              {},
              DAY.CLOCK,
              JOB("alice", ENTRY, "data.txt", std::string("new.txt\0.bak", 12))});
}

TEST(JobFile, NamesInUTF8OrTheANSICodePage)
{
    // A job file with UTF-8's mark names its files in UTF-8, which Windows
    // opens through the wide-character calls; one without, in the ANSI code
    // page (wine's here is Windows-1252). Elsewhere names are bytes, so the
    // UTF-8 cases hold there too.
    auto WITH = [&](const std::string &WHAT, const std::string &MARK, const std::string &NAME, const std::string &ON_DISK) {
        CASE C = {WHAT,
                  {{ON_DISK + ".txt", LIST}, {ON_DISK + ".dat", STAMP(DAY.CURR)}},
                  99,
                  {{ON_DISK + ".log", DOS({"alice", CURRENT(), PREVIOUS(0), "No Date Rollover"})}, {ON_DISK + ".new", CARRIED}},
                  DAY.CLOCK};
        C.BEFORE["job.txt"] = MARK + JOB("alice", ENTRY, NAME + ".txt", NAME + ".new", NAME + ".dat", NAME + ".log");
        return C;
    };
    const std::string BOM = "\xEF\xBB\xBF", LATIN = "\xC3\x9C"
                                                    "bersicht \xC3\xA9t\xC3\xA9";
    const std::string CJK = "\xE4\xB8\x8A\xE6\xB5\xB7", CLEF = "\xF0\x9D\x84\x9E"; // U+4E0A U+6D77, U+1D11E
    CASE ANSI = WITH("Latin-1 letters in the ANSI code page, no mark", "",
                     "\xDC"
                     "bersicht \xE9t\xE9",
                     LATIN);
    ANSI.WINDOWS_ONLY = true;
    // Bytes of the ANSI code page behind a UTF-8 mark are no UTF-8: no file
    // has that name, and the list is not started afresh in its place.
    CASE MIXED = {"a name in the ANSI code page behind a UTF-8 mark",
                  {{LATIN + ".txt", LIST}, {"rol.dat", STAMP(DAY.CURR)}},
                  1,
                  {{"log.txt", DOS({"alice", CURRENT(), PREVIOUS(0),
                                    "unable to read:\xDC"
                                    "bersicht.txt"})}},
                  DAY.CLOCK};
    MIXED.BEFORE["job.txt"] = BOM + JOB("alice", ENTRY,
                                        "\xDC"
                                        "bersicht.txt");
    MIXED.WINDOWS_ONLY = true;
    RUN_ALL({
        WITH("Latin-1 letters in UTF-8", BOM, LATIN, LATIN),
        WITH("CJK in UTF-8", BOM, CJK, CJK),
        WITH("a character outside the BMP in UTF-8", BOM, "clef " + CLEF, "clef " + CLEF),
        ANSI,
        MIXED,
    });
}

// The job file's own path comes from the command line, where Windows keeps
// it in UTF-16: a folder whose letters the ANSI code page lacks (Greek and
// Chinese, against wine's Windows-1252) still names it.
TEST(JobFile, ItsPathMayHoldAnyLetters)
{
    const std::string FOLDER = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE4\xB8\x8A\xE6\xB5\xB7"; // Ωμέγα 上海
    CASE C = {"job file in a folder of Greek and Chinese letters",
              {{FOLDER + "/", ""}, {FOLDER + "/job.txt", JOB_TXT}, {"data.txt", LIST}},
              99,
              {{"log.txt", LOG_FIRST(DAY.CURR)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(DAY.CURR)}},
              DAY.CLOCK};
    C.ARGS = {FOLDER + "/job.txt"};
    RUN_CASE(C);
}

TEST(DayStamp, DatesGiveTheirStamps)
{
    // The dates as UTC, and the date that is local in zones 14 hours ahead
    // of UTC and 12 behind it: 26 hours apart, so that in one of them the
    // date always differs from UTC's.
    struct {
        const char *WHEN;
        int32_t CURR, AHEAD, BEHIND;
    } DATES[] = {
        {"1995-03-02 12:00:00", 95060, 95061, 95060},
        {"1996-02-29 12:00:00", 96059, 96060, 96059},
        {"1996-12-31 23:00:00", 96365, 97000, 96365},
        {"1999-12-31 23:59:59", 99364, 100000, 99364},
        {"2000-01-01 00:00:00", 100000, 100000, 99364},
        {"1970-01-01 00:00:00", 70000, 70000, 69364},
        {"2026-12-23 10:00:00", 126356, 126357, 126355},
        {"2038-01-19 03:14:08", 138018, 138018, 138017},
        {"2100-03-01 00:00:00", 200059, 200059, 200058},
        // 1900 is year 0 and the years before it give stamps below 0; the
        // greatest stamp of a date, and the next day's, which wraps round
        // as 32-bit two's complement.
        {"1900-01-01 00:00:00", 0, 0, -636},
        {"1899-01-01 12:00:00", -1000, -999, -1000},
        {"2149383-12-31 12:00:00", 2147483364, -2147483296, 2147483364},
    };
    // The Windows C library reads TZ as three letters and the hours west of
    // UTC; it knows no names of the zone database.
    const char *AHEAD = WINDOWS ? "GMT-14" : "Etc/GMT-14", *BEHIND = WINDOWS ? "GMT+12" : "Etc/GMT+12";
    std::vector<CASE> CASES;
    for (const auto &D : DATES) {
        for (const auto &Z : {std::make_pair("UTC", D.CURR), std::make_pair(AHEAD, D.AHEAD), std::make_pair(BEHIND, D.BEHIND)}) {
            CASE C = {std::string(D.WHEN) + " UTC, TZ=" + Z.first,
                      {{"job.txt", JOB_TXT}, {"data.txt", LIST}},
                      99,
                      {{"log.txt", LOG_FIRST(Z.second)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(Z.second)}},
                      UTC_TIME(D.WHEN)};
            C.HOW.ZONE = Z.first;
            if (UTC_TIME(D.WHEN) < 0 || UTC_TIME(D.WHEN) > UTC_TIME("3000-12-31 23:59:59"))
                C.LINUX_ONLY = "the Windows C library converts dates from 1970 to the end of the year 3000";
            CASES.push_back(C);
        }
    }
    RUN_ALL(CASES);
}

TEST(DayStamp, ClockOutOfRangeFailsAndWritesOnlyTheLog)
{
    // A time that no date can be made of: the run stops before it reads the
    // rollover file or writes the new list. Where the range ends differs.
    CASE C = {"clock at the greatest time",
              {{"job.txt", JOB_TXT}, {"data.txt", LIST}, {"rol.dat", STAMP(DAY.CURR - 1)}, {"log.txt", OLD_LOG}},
              1,
              {{"log.txt", DOS({"alice", "unable to read the clock"})}},
              INT64_MAX};
    // The Windows C library converts dates up to the end of the year 3000.
    CASE AFTER_3000 = {"clock in the year 3001 on Windows", C.BEFORE, 1, C.AFTER, UTC_TIME("3001-01-01 12:00:00")};
    AFTER_3000.WINDOWS_ONLY = true;
    CASE YEAR_9999 = {"clock in the year 9999 elsewhere",
                      {{"job.txt", JOB_TXT}, {"data.txt", LIST}},
                      99,
                      {{"log.txt", LOG_FIRST(8099364)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(8099364)}},
                      UTC_TIME("9999-12-31 12:00:00")};
    YEAR_9999.LINUX_ONLY = "the Windows C library converts dates up to the year 3000 (the case above)";
    CASE YEAR_3000 = {"clock at the end of the year 3000",
                      YEAR_9999.BEFORE,
                      99,
                      {{"log.txt", LOG_FIRST(1100364)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(1100364)}},
                      UTC_TIME("3000-12-31 12:00:00")};
    RUN_ALL({C, AFTER_3000, YEAR_9999, YEAR_3000});
}

TEST(DayStamp, StoredStampDecidesRolloverAndStore)
{
    auto WITH_ROL = [&](const char *WHAT, const std::string &ROL, int64_t CLOCK, int STATUS, FILES AFTER) {
        return CASE{WHAT, {{"job.txt", JOB_TXT}, {"data.txt", LIST}, {"log.txt", OLD_LOG}, {"rol.dat", ROL}}, STATUS, AFTER, CLOCK};
    };
    const std::string EIGHT_EARLIER = STAMP(DAY.CURR - 1) + std::string("\x01\x02\x03\x04", 4);
    const std::string EIGHT_SAME = STAMP(DAY.CURR) + std::string("\x01\x02\x03\x04", 4);
    CASE READ_ONLY_SAME = WITH_ROL("read-only rollover file, same day", STAMP(DAY.CURR), DAY.CLOCK, 99,
                                   {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR, "No Date Rollover")}, {"new.txt", CARRIED}});
    READ_ONLY_SAME.MODES["rol.dat"] = 0444;
    CASE READ_ONLY_LATER = WITH_ROL("read-only rollover file, a later day", STAMP(DAY.CURR - 1), DAY.CLOCK, 1,
                                    {{"log.txt", DOS({"alice", CURRENT(), PREVIOUS(-1), "unable to open:rol.dat"})}});
    READ_ONLY_LATER.MODES["rol.dat"] = 0444;
    RUN_ALL({
        WITH_ROL("same day: carried over, stamp not rewritten", EIGHT_SAME, DAY.CLOCK, 99,
                 {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR, "No Date Rollover")}, {"new.txt", CARRIED}}),
        WITH_ROL("a later day: rollover, list afresh", STAMP(DAY.CURR - 1), DAY.CLOCK, 98,
                 {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR - 1, "Date Rollover")}, {"new.txt", AFRESH}, {"rol.dat", STAMP(DAY.CURR)}}),
        WITH_ROL("clock behind the stored stamp: carried over, stamp kept", STAMP(DAY.CURR + 1), DAY.CLOCK, 99,
                 {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR + 1, "No Date Rollover")}, {"new.txt", CARRIED}}),
        WITH_ROL("stored stamp of the greatest value", STAMP(0x7fffffff), DAY.CLOCK, 99,
                 {{"log.txt", LOG_AFTER(DAY.CURR, 2147483647, "No Date Rollover")}, {"new.txt", CARRIED}}),
        WITH_ROL("negative stored stamp is an earlier day", STAMP(-1), DAY.CLOCK, 98,
                 {{"log.txt", LOG_AFTER(DAY.CURR, -1, "Date Rollover")}, {"new.txt", AFRESH}, {"rol.dat", STAMP(DAY.CURR)}}),
        WITH_ROL("empty rollover file reads as no stamp", "", DAY.CLOCK, 99,
                 {{"log.txt", LOG_FIRST(DAY.CURR)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(DAY.CURR)}}),
        WITH_ROL("three-byte rollover file reads as no stamp", "\x01\x02\x03", DAY.CLOCK, 99,
                 {{"log.txt", LOG_FIRST(DAY.CURR)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(DAY.CURR)}}),
        WITH_ROL("eight-byte rollover file: its first four bytes, then shortened", EIGHT_EARLIER, DAY.CLOCK, 98,
                 {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR - 1, "Date Rollover")}, {"new.txt", AFRESH}, {"rol.dat", STAMP(DAY.CURR)}}),
        WITH_ROL("one second before midnight", STAMP(99364), UTC_TIME("1999-12-31 23:59:59"), 99,
                 {{"log.txt", LOG_AFTER(99364, 99364, "No Date Rollover")}, {"new.txt", CARRIED}}),
        WITH_ROL("midnight: the new year is a rollover", STAMP(99364), UTC_TIME("2000-01-01 00:00:00"), 98,
                 {{"log.txt", LOG_AFTER(100000, 99364, "Date Rollover")}, {"new.txt", AFRESH}, {"rol.dat", STAMP(100000)}}),
        WITH_ROL("a day after a week of none", STAMP(DAY.CURR - 7), DAY.CLOCK, 98,
                 {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR - 7, "Date Rollover")}, {"new.txt", AFRESH}, {"rol.dat", STAMP(DAY.CURR)}}),
        READ_ONLY_SAME,
        READ_ONLY_LATER,
    });
}

TEST(DayStamp, RolloverFileThatFailsIsAnError)
{
    FILES F = {{"job.txt", JOB_TXT}, {"data.txt", LIST}, {"log.txt", OLD_LOG}};
    const std::string READ_FAIL = DOS({"alice", CURRENT(), "unable to read:rol.dat"});
    CASE FOLDER = {"rollover file is a folder", F, 1, {{"log.txt", READ_FAIL}}, DAY.CLOCK};
    FOLDER.BEFORE["rol.dat/"] = "";
    CASE DENIED = {"rollover file without read permission", F, 1, {{"log.txt", READ_FAIL}}, DAY.CLOCK};
    DENIED.BEFORE["rol.dat"] = STAMP(DAY.CURR - 1);
    DENIED.MODES["rol.dat"] = 0200;
    CASE FULL = {"rollover file on a full disk", F, 1, {}, DAY.CLOCK};
    FULL.BEFORE["job.txt"] = JOB("alice", ENTRY, "data.txt", "new.txt", "/dev/full", "log.txt");
    // /dev/full reads as zeros: stamp 0, an earlier day, whose store fails.
    FULL.AFTER = {{"log.txt", DOS({"alice", CURRENT(), "Previous: 0", "unable to write:/dev/full"})}};
    FULL.LINUX_ONLY = "/dev/full: Windows has no device that is always full";
    CASE EMPTY_PATH = {"empty rollover path: no stamp, and none can be stored", F, 1, {}, DAY.CLOCK};
    EMPTY_PATH.BEFORE["job.txt"] = JOB("alice", ENTRY, "data.txt", "new.txt", "", "log.txt");
    EMPTY_PATH.AFTER = {{"log.txt", DOS({"alice", CURRENT(), "File not found:", "unable to open:"})}};
    // Nothing can be made under a plain file: the store opened nothing and
    // changed nothing, so there is nothing to put back either.
    CASE UNDER_FILE = {"rollover file under a plain file", F, 1, {}, DAY.CLOCK};
    UNDER_FILE.BEFORE["job.txt"] = JOB("alice", ENTRY, "data.txt", "new.txt", "data.txt/r", "log.txt");
    UNDER_FILE.AFTER = {{"log.txt", DOS({"alice", CURRENT(), "File not found:data.txt/r", "unable to open:data.txt/r"})}};
    RUN_ALL({FOLDER, DENIED, FULL, EMPTY_PATH, UNDER_FILE});
}

TEST(SameFile, WrittenFileNamedTwiceIsRefused)
{
    FILES F = {{"data.txt", LIST}, {"log.txt", OLD_LOG}, {"rol.dat", STAMP(DAY.CURR - 1)}, {"sub/", ""}};
    auto REFUSED = [](const std::string &SAME) { return DOS({"alice", "Same file: " + SAME}); };
    CASE SYMLINK = {"new list is a link to the data file", F,         1,
                    {{"log.txt", REFUSED("link.txt")}},    DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "link.txt")};
    SYMLINK.LINKS["link.txt"] = "data.txt";
    CASE HARDLINK = {"rollover file is another name of the data file",       F, 1, {{"log.txt", REFUSED("other.dat")}}, DAY.CLOCK,
                     JOB("alice", ENTRY, "data.txt", "new.txt", "other.dat")};
    HARDLINK.HARDLINKS["other.dat"] = "data.txt";
    CASE LOG_LINK = {
        "log is a link to the rollover file", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "sub/log")};
    LOG_LINK.LINKS["sub/log"] = "../rol.dat";
    CASE LOG_DANGLING = {"log and new list meet through a dangling link",
                         F,
                         1,
                         {},
                         DAY.CLOCK,
                         JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "dangling")};
    LOG_DANGLING.LINKS["dangling"] = "new.txt";
    LOG_DANGLING.LINUX_ONLY = "a dangling symbolic link, which a Windows program does not meet";
    // The link's target is taken from the link's folder, not the run's.
    CASE SUB_DANGLING = {"log is a dangling link in a subfolder to the new list",         F, 1, {}, DAY.CLOCK,
                         JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "sub/log")};
    SUB_DANGLING.LINKS["sub/log"] = "../new.txt";
    SUB_DANGLING.LINUX_ONLY = LOG_DANGLING.LINUX_ONLY;
    // Full paths longer than 256 bytes still compare whole.
    const std::string LONG_DIR = std::string(230, 'd');
    CASE LONG = {"log and new list one new file, in a folder of a long absolute path",
                 F,
                 1,
                 {},
                 DAY.CLOCK,
                 JOB("alice", ENTRY, "data.txt", LONG_DIR + "/new.txt", "rol.dat", "./" + LONG_DIR + "/new.txt")};
    LONG.BEFORE[LONG_DIR + "/"] = "";
    RUN_ALL({
        {"log is the job file", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "job.txt")},
        {"log is the data file, spelt otherwise", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "./data.txt")},
        {"log is the new list, neither there yet",
         F,
         1,
         {},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "sub/../new.txt")},
        {"log is the rollover file by its absolute path",
         F,
         1,
         {},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "@DIR@/rol.dat")},
        LOG_LINK,
        LOG_DANGLING,
        SUB_DANGLING,
        LONG,
        {"new list is the data file", F, 1, {{"log.txt", REFUSED("data.txt")}}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "data.txt")},
        {"new list is the missing data file, spelt otherwise",
         F,
         1,
         {{"log.txt", REFUSED("@DIR@/sub/../gone.txt")}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "gone.txt", "@DIR@/sub/../gone.txt")},
        {"new list is the job file", F, 1, {{"log.txt", REFUSED("job.txt")}}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "job.txt")},
        {"new list is the rollover file",
         F,
         1,
         {{"log.txt", REFUSED("rol.dat")}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "rol.dat", "rol.dat")},
        {"rollover file is the job file",
         F,
         1,
         {{"log.txt", REFUSED("./job.txt")}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "./job.txt")},
        {"rollover file is the data file",
         F,
         1,
         {{"log.txt", REFUSED("sub/../data.txt")}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "sub/../data.txt")},
        SYMLINK,
        HARDLINK,
    });
}

// Runs CASES with the tool in a mount namespace of its own, so that the
// mounts go with it: a shell in the case's folder runs SETUP, then the tool
// (through its own launcher), then AFTER_RUN, and exits with the tool's
// status. It is tried first on a program of this machine; without root,
// unshare and mount the cases are left out.
static void RUN_WITH_MOUNTS(const std::string &SETUP, const std::string &AFTER_RUN, const std::vector<CASE> &CASES)
{
    if (WINDOWS) {
        for (const CASE &C : CASES)
            NOTE_LEFT_OUT("mounts in a namespace, which are Linux's", C.WHAT);
        return;
    }
    const std::vector<std::string> SAVED = LAUNCHER;
    LAUNCHER = {"/bin/sh", "-c",
                "exec unshare --mount --propagation private /bin/sh -c '" + SETUP + " || exit 120; \"$@\"; s=$?; " + AFTER_RUN +
                    "; exit $s' sh \"$@\"",
                "sh"};
    {
        const std::string TRY = FRESH_FOLDER();
        std::string SAID;
        std::error_code E;
        int STATUS = std::filesystem::create_directory(TRY + "/a", E) && std::filesystem::create_directory(TRY + "/b", E) &&
                             WRITE_FILE(TRY + "/data.src", "")
                         ? RUN_TOOL("/bin/true", TRY, NO_CLOCK, {}, &SAID)
                         : -1;
        EXPECT_NE(std::filesystem::remove_all(TRY, E), (uintmax_t)-1) << "can't remove " << TRY << ": " << E.message();
        if (STATUS != 0) {
            LAUNCHER = SAVED;
            GTEST_SKIP() << "can't mount in a namespace here (it needs root, unshare and mount), so the cases are left out: " << SAID;
        }
    }
    LAUNCHER.insert(LAUNCHER.end(), SAVED.begin(), SAVED.end());
    RUN_ALL(CASES);
    LAUNCHER = SAVED;
}

// Two folders made one by a bind mount: no path tells that a new file in the
// one is the same as in the other, so only the identity of the open files
// does. Every file the run writes is open, or made, before anything is
// written, and on a clash what the run made is removed: the log is as the
// check of the paths leaves it, or not written at all when it is one of the
// two, and the rollover file stays as it was, not there included.
TEST(SameFile, OneNewFileThroughABindMount)
{
    const FILES F = {{"data.txt", LIST}, {"a/", ""}, {"b/", ""}, {"data.src", ""}, {"rol.dat", STAMP(DAY.CURR - 1)}};
    std::vector<CASE> CASES = {
        {"log and new list", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "a/new.txt", "rol.dat", "b/new.txt")},
        {"new list and rollover file",
         F,
         1,
         {{"log.txt", DOS({"alice", "Same file: a/new.txt"})}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "a/new.txt", "b/new.txt", "log.txt")},
        {"log and data file", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "b/log.txt", "new.txt", "rol.dat", "a/log.txt")},
        {"log and rollover file", F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "new.txt", "b/x.log", "a/x.log")},
        {"rollover file and data file",
         F,
         1,
         {{"log.txt", DOS({"alice", "Same file: a/r.dat"})}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "b/r.dat", "new.txt", "a/r.dat", "log.txt")},
    };
    for (CASE &C : CASES)
        C.WHAT = "through a bind mount: " + C.WHAT;
    RUN_WITH_MOUNTS("mount --bind a b", "true", CASES);
}

// Two file systems number their files each from the start: the first file of
// two fresh tmpfs mounts has one inode number, on two devices. They are two
// files. The new list, on the second, is copied out before the mounts go.
TEST(SameFile, EqualInodesOnTwoDevicesAreTwoFiles)
{
    CASE C = {"data file and new list, the first files of two tmpfs mounts",
              {{"a/", ""}, {"b/", ""}, {"data.src", LIST}, {"rol.dat", STAMP(DAY.CURR)}},
              99,
              {{"log.txt", DOS({"alice", CURRENT(), PREVIOUS(0), "No Date Rollover"})}, {"copied.txt", CARRIED}, {"inodes.txt", "equal\n"}},
              DAY.CLOCK,
              JOB("alice", ENTRY, "a/data.txt", "b/new.txt")};
    RUN_WITH_MOUNTS("mount -t tmpfs t a && mount -t tmpfs t b && cp data.src a/data.txt",
                    "cp b/new.txt copied.txt; if [ \"$(stat -c %i a/data.txt)\" = \"$(stat -c %i b/new.txt)\" ]; then echo equal; else "
                    "echo differ; fi > inodes.txt",
                    {C});
}

// Spellings of one file that are Windows' own, none of the files there
// before the run. The ones a full path can tell are refused before anything
// is opened; the others before anything is written, and what the run made
// is removed.
TEST(SameFile, WindowsSpellingsOfOneNewFile)
{
    FILES F = {{"data.txt", LIST}, {"log.txt", OLD_LOG}, {"rol.dat", STAMP(DAY.CURR - 1)}};
    CASE DATA_LOG = {"data file, on drive Z:, is the log, on drive C:",
                     F,
                     1,
                     {},
                     DAY.CLOCK,
                     JOB("alice", ENTRY, "new.log", "new.txt", "rol.dat", "@CDIR@\\new.log")};
    DATA_LOG.BEFORE["rol.dat"] = STAMP(DAY.CURR);
    std::vector<CASE> CASES = {
        {"log as \\\\?\\Z:\\..., new list as a relative path",
         F,
         1,
         {},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "\\\\?\\@ZDIR@\\new.txt")},
        {"rollover file as \\\\?\\Z:\\..., new list as a relative path",
         F,
         1,
         {{"log.txt", DOS({"alice", "Same file: new.txt"})}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "\\\\?\\@ZDIR@\\new.txt")},
        {"new list on drive C:, rollover file on drive Z:",
         F,
         1,
         {{"log.txt", DOS({"alice", "Same file: @CDIR@\\new.txt"})}},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "@CDIR@\\new.txt", "@ZDIR@\\new.txt")},
        {"log on drive C:, rollover file on drive Z:",
         F,
         1,
         {},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "new.txt", "@ZDIR@\\x.log", "@CDIR@\\x.log")},
        DATA_LOG,
        // Windows-1252, wine's ANSI code page here: C4 is Ä, E4 is ä.
        {"log and new list differ in the case of \xC3\x84 in the ANSI code page",
         F,
         1,
         {},
         DAY.CLOCK,
         JOB("alice", ENTRY, "data.txt", "\xE4.txt", "rol.dat", "\xC4.txt")},
        {"log and new list differ in the case of \xC3\x84 in UTF-8",
         F,
         1,
         {},
         DAY.CLOCK,
         "\xEF\xBB\xBF" + JOB("alice", ENTRY, "data.txt", "\xC3\xA4.txt", "rol.dat", "\xC3\x84.txt")},
    };
    for (CASE &C : CASES)
        C.WINDOWS_ONLY = true;
    RUN_ALL(CASES);
}

TEST(SameFile, NamesMatchAsThePlatformMatchesThem)
{
    // On Windows a file's name matches in any case, whether the file is there
    // or not yet; elsewhere case makes another name, and another file.
    FILES F = {{"data.txt", LIST}, {"log.txt", OLD_LOG}, {"rol.dat", STAMP(DAY.CURR - 1)}};
    CASE THERE = {"new list is the data file, in capitals", F, 1, {{"log.txt", DOS({"alice", "Same file: DATA.TXT"})}}, DAY.CLOCK};
    THERE.BEFORE["job.txt"] = JOB("alice", ENTRY, "data.txt", "DATA.TXT");
    THERE.WINDOWS_ONLY = true;
    CASE NOT_YET = {"log and new list differ only in case, neither there yet", F, 1, {}, DAY.CLOCK};
    NOT_YET.BEFORE["job.txt"] = JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "NEW.TXT");
    NOT_YET.WINDOWS_ONLY = true;
    CASE TWO = {"NEW.TXT and new.txt, neither there yet, are two files off Windows",
                {{"data.txt", LIST}, {"rol.dat", STAMP(DAY.CURR)}},
                99,
                {{"NEW.TXT", LOG_AFTER(DAY.CURR, DAY.CURR, "No Date Rollover")}, {"new.txt", CARRIED}},
                DAY.CLOCK,
                JOB("alice", ENTRY, "data.txt", "new.txt", "rol.dat", "NEW.TXT")};
    TWO.LINUX_ONLY = "names that differ in case only, which are one file on Windows (the case above)";
    RUN_ALL({THERE, NOT_YET, TWO});
}

TEST(SameFile, DevicesMayBeShared)
{
    FILES F = {{"data.txt", LIST}, {"rol.dat", STAMP(DAY.CURR)}};
    const FILES LOGGED = {{"log.txt", LOG_AFTER(DAY.CURR, DAY.CURR, "No Date Rollover")}};
    std::vector<CASE> CASES = {
        {"log and new list both /dev/null", F, 99, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "/dev/null", "rol.dat", "/dev/null")},
        {"data file and new list both /dev/null", F, 99, LOGGED, DAY.CLOCK,
         JOB("alice", ENTRY, "/dev/null", "/dev/null", "rol.dat", "log.txt")},
        {"log and new list both NUL", F, 99, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", "NUL", "rol.dat", "NUL")},
        {"data file and new list both nul, any case", F, 99, LOGGED, DAY.CLOCK, JOB("alice", ENTRY, "nul", "Nul", "rol.dat", "log.txt")},
    };
    CASES[0].LINUX_ONLY = CASES[1].LINUX_ONLY = "/dev/null: on Windows the device is NUL (the cases below)";
    CASES[2].WINDOWS_ONLY = CASES[3].WINDOWS_ONLY = true;
    RUN_ALL(CASES);
}

// The shipped binary reads the machine's clock: its stamp is today's local date.
TEST(Clock, ShippedBinaryStampsTheLocalDate)
{
    time_t NOW = time(NULL);
    struct tm T;
    localtime_r(&NOW, &T);
    if (T.tm_hour == 23 && T.tm_min == 59 && T.tm_sec > 50) {
        sleep(15); // let midnight pass before the run, not during it
        NOW = time(NULL);
        localtime_r(&NOW, &T);
    }
    int32_t CURR = (int32_t)(T.tm_year * 1000 + T.tm_yday);
    RUN_CASE({"first run on the machine's clock",
              {{"job.txt", JOB_TXT}, {"data.txt", LIST}},
              99,
              {{"log.txt", LOG_FIRST(CURR)}, {"new.txt", CARRIED}, {"rol.dat", STAMP(CURR)}},
              NO_CLOCK});
}
