// The recorder's note and the names of its kept lists.
#include "kept.h"
#include "mounts.h"
#include "note.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

static NOTE MAKE_NOTE(const std::string &DATA, const std::string &NEW, const std::string &ROL, const std::string &KEPT, bool THERE,
                      const std::string &WAS, int32_t CURR)
{
    NOTE N = {};
    snprintf(N.DATA, sizeof N.DATA, "%s", DATA.c_str());
    snprintf(N.NEW, sizeof N.NEW, "%s", NEW.c_str());
    snprintf(N.ROL, sizeof N.ROL, "%s", ROL.c_str());
    snprintf(N.KEPT, sizeof N.KEPT, "%s", KEPT.c_str());
    N.WAS_THERE = THERE;
    N.WAS_N = WAS.size();
    memcpy(N.WAS, WAS.data(), WAS.size());
    N.CURR = CURR;
    return N;
}

// The notes of the tables: the rollover file as it was in each form it can
// take, stamps at both ends, paths with blanks, UTF-8 and of the longest
// length.
static std::vector<NOTE> NOTES()
{
    const std::string LONG = "/" + std::string(OS_PATH_MAX - 2, 'x');
    return {
        MAKE_NOTE("/srv/list.txt", "/srv/list.new", "/srv/rollover.dat", "/srv/list.txt.2026-12-23", true,
                  std::string("\x94\xed\x01\x00", 4), 126357),
        MAKE_NOTE("/a/list.txt", "/b/list.new", "/c/rol", "/a/list.txt.2026-12-23.2", false, "", 0),
        MAKE_NOTE("/a/l", "/a/n", "/a/r", "/a/l.stamp-126400", true, "", -1),
        MAKE_NOTE("/a/l", "/a/n", "/a/r", "/a/l.2026-12-31", true, std::string("\x00\xff", 2), INT32_MAX),
        MAKE_NOTE("/a/ l ", "/a/\tn", "/a/r=none", "/a/keep x", true, "\x01\x02\x03", INT32_MIN),
        MAKE_NOTE("/Übersicht/上海.txt", "/n", "/r", "/Übersicht/上海.txt.2026-01-01", false, "", 126000),
        MAKE_NOTE(LONG, LONG, LONG, LONG, true, std::string("\xff\xff\xff\xff", 4), 126357),
    };
}

static void EXPECT_SAME_NOTE(const NOTE &A, const NOTE &B, int I)
{
    EXPECT_STREQ(A.DATA, B.DATA) << I;
    EXPECT_STREQ(A.NEW, B.NEW) << I;
    EXPECT_STREQ(A.ROL, B.ROL) << I;
    EXPECT_STREQ(A.KEPT, B.KEPT) << I;
    EXPECT_EQ(A.WAS_THERE, B.WAS_THERE) << I;
    EXPECT_EQ(A.WAS_N, B.WAS_N) << I;
    EXPECT_EQ(0, memcmp(A.WAS, B.WAS, A.WAS_N)) << I;
    EXPECT_EQ(A.CURR, B.CURR) << I;
}

// A copy of TEXT[0, LEN) in a buffer of exactly that size, so that a read
// past it is caught (under the sanitizers).
static bool PARSE_ALONE(const char *TEXT, size_t LEN, NOTE *N)
{
    std::unique_ptr<char[]> ALONE(new char[LEN]);
    memcpy(ALONE.get(), TEXT, LEN);
    return NOTE_PARSE(ALONE.get(), LEN, N);
}

TEST(Note, ReadBackAsWritten)
{
    static char TEXT[NOTE_MAX];
    int I = 0;
    for (const NOTE &N : NOTES()) {
        size_t LEN = NOTE_FORMAT(&N, TEXT);
        ASSERT_GT(LEN, 0u) << I;
        NOTE BACK;
        ASSERT_TRUE(PARSE_ALONE(TEXT, LEN, &BACK)) << I << ": " << std::string(TEXT, LEN);
        EXPECT_SAME_NOTE(N, BACK, I);
        I++;
    }
}

// The note is DOS text that the next version must still read.
TEST(Note, Form)
{
    static char TEXT[NOTE_MAX];
    NOTE N = NOTES()[0];
    size_t LEN = NOTE_FORMAT(&N, TEXT);
    EXPECT_EQ(std::string(TEXT, LEN), "rollover-record note 3\r\n"
                                      "data /srv/list.txt\r\n"
                                      "new /srv/list.new\r\n"
                                      "stamp /srv/rollover.dat\r\n"
                                      "keep /srv/list.txt.2026-12-23\r\n"
                                      "before =94ed0100\r\n"
                                      "today 126357\r\n"
                                      "end\r\n");
    N = NOTES()[1];
    LEN = NOTE_FORMAT(&N, TEXT);
    EXPECT_NE(std::string(TEXT, LEN).find("\r\nbefore none\r\n"), std::string::npos);
}

// A crash leaves the note cut at any length, or its blocks zeroed: such a
// note was never acted on, and must never read as whole.
TEST(Note, CutOrZeroedNeverWhole)
{
    static char TEXT[NOTE_MAX];
    int I = 0;
    for (const NOTE &N : NOTES()) {
        size_t LEN = NOTE_FORMAT(&N, TEXT);
        NOTE BACK;
        for (size_t CUT = 0; CUT < LEN; CUT++)
            ASSERT_FALSE(PARSE_ALONE(TEXT, CUT, &BACK)) << I << " cut at " << CUT;
        for (size_t AT = 0; AT < LEN; AT++) {
            std::string ZEROED(TEXT, LEN);
            ZEROED[AT] = '\0';
            ASSERT_FALSE(PARSE_ALONE(ZEROED.data(), LEN, &BACK)) << I << " a NUL at " << AT;
        }
        std::string LONGER = std::string(TEXT, LEN) + "x";
        EXPECT_FALSE(PARSE_ALONE(LONGER.data(), LONGER.size(), &BACK)) << I;
        I++;
    }
}

TEST(Note, PathWithLineEndNotWritten)
{
    static char TEXT[NOTE_MAX];
    for (int FIELD = 0; FIELD < 4; FIELD++)
        for (const char *END : {"\r", "\n"}) {
            NOTE N = NOTES()[0];
            char *PATHS[] = {N.DATA, N.NEW, N.ROL, N.KEPT};
            strcat(PATHS[FIELD], END);
            strcat(PATHS[FIELD], "x");
            EXPECT_EQ(NOTE_FORMAT(&N, TEXT), 0u) << FIELD;
        }
}

TEST(Note, Refused)
{
    const std::string HEAD = "rollover-record note 1\r\ndata /l\r\nnew /n\r\nstamp /r\r\nkeep /l.2026-12-23\r\n";
    const std::string GOOD = HEAD + "before =94ed0100\r\ntoday 126357\r\nend\r\n";
    NOTE N;
    // Version 1 (absolute paths, as written before) and 2 (names beside the
    // note) are read; no other.
    ASSERT_TRUE(PARSE_ALONE(GOOD.data(), GOOD.size(), &N));
    const std::string NAMES =
        "rollover-record note 2\r\ndata l\r\nnew n\r\nstamp /r\r\nkeep l.2026-12-23\r\nbefore none\r\ntoday 1\r\nend\r\n";
    ASSERT_TRUE(PARSE_ALONE(NAMES.data(), NAMES.size(), &N));
    EXPECT_STREQ(N.DATA, "l");
    EXPECT_STREQ(N.KEPT, "l.2026-12-23");
    const std::string BAD[] = {
        "rollover-record note 4\r\ndata /l\r\nnew /n\r\nstamp /r\r\nkeep /k\r\nbefore none\r\ntoday 1\r\nend\r\n",
        "rollover-record note 1\ndata /l\nnew /n\nstamp /r\nkeep /k\nbefore none\ntoday 1\nend\n",
        "rollover-record note 1\r\nnew /n\r\ndata /l\r\nstamp /r\r\nkeep /k\r\nbefore none\r\ntoday 1\r\nend\r\n",
        "rollover-record note 1\r\ndata \r\nnew /n\r\nstamp /r\r\nkeep /k\r\nbefore none\r\ntoday 1\r\nend\r\n",
        "rollover-record note 1\r\ndata/l\r\nnew /n\r\nstamp /r\r\nkeep /k\r\nbefore none\r\ntoday 1\r\nend\r\n",
        HEAD + "before =94ED0100\r\ntoday 126357\r\nend\r\n",
        HEAD + "before =94ed010000\r\ntoday 126357\r\nend\r\n",
        HEAD + "before =94ed010\r\ntoday 126357\r\nend\r\n",
        HEAD + "before 94ed0100\r\ntoday 126357\r\nend\r\n",
        HEAD + "before \r\ntoday 126357\r\nend\r\n",
        HEAD + "before =94ed0100\r\ntoday 2147483648\r\nend\r\n",
        HEAD + "before =94ed0100\r\ntoday -2147483649\r\nend\r\n",
        HEAD + "before =94ed0100\r\ntoday 12x\r\nend\r\n",
        HEAD + "before =94ed0100\r\ntoday \r\nend\r\n",
        HEAD + "before =94ed0100\r\ntoday 126357\r\nend \r\n",
        HEAD + "before =94ed0100\r\ntoday 126357\r\n",
        HEAD + "before =94ed0100\r\ntoday 126357\r\nend\r\nend\r\n",
    };
    for (const std::string &T : BAD)
        EXPECT_FALSE(PARSE_ALONE(T.data(), T.size(), &N)) << T;
}

// What the run made is appended after the end once the run has ended: read
// back whole; cut short at any length (a crash before its flush, so before
// the keep) the note is still whole, telling nothing made; anything else
// after the end, or the line in a note of version 2, is no note.
TEST(Note, WhatTheRunMade)
{
    static char TEXT[NOTE_MAX], LINE[MADE_LINE_MAX];
    NOTE N = NOTES()[0];
    N.MADE_SIZE = 18446744073709551615u;
    N.MADE_SUM = 0x00f0e1d2c3b4a596u;
    N.MADE_ID.VOLUME = 2049;
    N.MADE_ID.INDEX = 131077;
    const size_t LEN = NOTE_FORMAT(&N, TEXT), MADE = NOTE_FORMAT_MADE(&N, LINE);
    ASSERT_GT(MADE, 0u);
    EXPECT_EQ(std::string(LINE, MADE), "made 18446744073709551615 00f0e1d2c3b4a596 2049 131077\r\n");
    const std::string WHOLE = std::string(TEXT, LEN) + std::string(LINE, MADE);
    NOTE BACK;
    ASSERT_TRUE(PARSE_ALONE(WHOLE.data(), WHOLE.size(), &BACK));
    EXPECT_SAME_NOTE(N, BACK, 0);
    EXPECT_TRUE(BACK.MADE);
    EXPECT_EQ(BACK.MADE_SIZE, N.MADE_SIZE);
    EXPECT_EQ(BACK.MADE_SUM, N.MADE_SUM);
    EXPECT_EQ(BACK.MADE_ID.VOLUME, 2049u);
    EXPECT_EQ(BACK.MADE_ID.INDEX, 131077u);
    for (size_t CUT = LEN; CUT < WHOLE.size(); CUT++) {
        ASSERT_TRUE(PARSE_ALONE(WHOLE.data(), CUT, &BACK)) << "cut at " << CUT;
        EXPECT_FALSE(BACK.MADE) << "cut at " << CUT;
        EXPECT_FALSE(NOTE_CUT_SHORT(WHOLE.data(), CUT)) << "cut at " << CUT;
    }
    const std::string NOTE_3(TEXT, LEN);
    const std::string BAD[] = {
        NOTE_3 + "made 1 2 3\r\n",
        NOTE_3 + "made 1 2 3 4 5\r\n",
        NOTE_3 + "made 1 zz 3 4\r\n",
        NOTE_3 + "made -1 2 3 4\r\n",
        NOTE_3 + "made 1  2 3 4\r\n",
        NOTE_3 + "made 1 2 3 4\n",
        NOTE_3 + "made 99999999999999999999 2 3 4\r\n",
        NOTE_3 + "made 1 2 3 4\r\nmade 1 2 3 4\r\n",
        NOTE_3 + "made 1 2 3 4\r\nx",
        NOTE_3 + "mode",
        "rollover-record note 2" + NOTE_3.substr(sizeof "rollover-record note 3" - 1) + "made 1 2 3 4\r\n",
    };
    for (const std::string &T : BAD)
        EXPECT_FALSE(PARSE_ALONE(T.data(), T.size(), &BACK)) << T;
}

// A note cut short by a crash was never acted on and goes; anything else
// under the note's name that isn't a note is refused, never acted on and
// never removed.
TEST(Note, CutShortToldFromOthers)
{
    static char TEXT[NOTE_MAX];
    const NOTE N = NOTES()[0];
    const size_t LEN = NOTE_FORMAT(&N, TEXT);
    for (size_t CUT = 0; CUT < LEN; CUT++)
        EXPECT_TRUE(NOTE_CUT_SHORT(TEXT, CUT)) << "cut at " << CUT;
    const std::string OTHERS[] = {
        "precious bytes\n",
        "rollover-record notes\r\n",
        std::string(TEXT, LEN - 8) + "today 12x\r\nend\r\n", // whole, and wrong
        std::string(TEXT, LEN) + "more\r\n",
    };
    for (const std::string &T : OTHERS)
        EXPECT_FALSE(NOTE_CUT_SHORT(T.data(), T.size())) << T;
}

// The day of a stamp, against the C library's calendar for every day from
// 1900 to 2400, leap years and centuries included; each day's name is a
// kept name of its list and stands after the day before.
TEST(Kept, DayOfEveryStampAsTheCalendarHasIt)
{
    const long long FIRST = -25567; // 1900-01-01, in days since 1970
    KEPT_ORDER BEFORE = {};
    for (long long DAY = FIRST; DAY < FIRST + 182622; DAY++) {
        time_t T = (time_t)(DAY * 86400 + 43200);
        struct tm TM;
        ASSERT_NE(gmtime_r(&T, &TM), nullptr);
        char WANT[32], GOT[32];
        strftime(WANT, sizeof WANT, "%Y-%m-%d", &TM);
        int32_t STAMP = TM.tm_year * 1000 + TM.tm_yday;
        ASSERT_TRUE(KEPT_DAY(STAMP, GOT)) << STAMP;
        ASSERT_STREQ(GOT, WANT) << STAMP;

        std::string NAME = std::string("list.txt.") + GOT;
        KEPT_ORDER AT;
        ASSERT_TRUE(KEPT_NAME_OF("list.txt", NAME.c_str(), &AT)) << NAME;
        EXPECT_EQ(AT.YEAR, TM.tm_year + 1900LL);
        EXPECT_EQ(AT.MONTH, TM.tm_mon + 1);
        EXPECT_EQ(AT.DAY, TM.tm_mday);
        EXPECT_EQ(AT.NUMBER, 1);
        if (DAY > FIRST) {
            ASSERT_TRUE(KEPT_BEFORE(&BEFORE, &AT)) << NAME;
            ASSERT_FALSE(KEPT_BEFORE(&AT, &BEFORE)) << NAME;
        }
        BEFORE = AT;
    }
}

TEST(Kept, DayOfStamp)
{
    struct {
        int32_t STAMP;
        bool DAY;
        const char *NAME;
    } CASES[] = {
        {126356, true, "2026-12-23"},
        {126364, true, "2026-12-31"},
        {126365, false, "stamp-126365"},
        {124059, true, "2024-02-29"},
        {124365, true, "2024-12-31"},
        {124366, false, "stamp-124366"},
        {100059, true, "2000-02-29"},
        {100365, true, "2000-12-31"},
        {0, true, "1900-01-01"},
        {59, true, "1900-03-01"},
        {364, true, "1900-12-31"},
        {365, false, "stamp-365"},
        {999, false, "stamp-999"},
        {-1, false, "stamp--1"},
        {INT32_MIN, false, "stamp--2147483648"},
        {INT32_MAX, false, "stamp-2147483647"},
        {2147483364, true, "2149383-12-31"},
        {8099364, true, "9999-12-31"},
        {8100000, true, "10000-01-01"},
    };
    for (const auto &C : CASES) {
        char OUT[32];
        EXPECT_EQ(KEPT_DAY(C.STAMP, OUT), C.DAY) << C.STAMP;
        EXPECT_STREQ(OUT, C.NAME) << C.STAMP;
    }
}

// Only the names the recorder gives its kept lists of this list: --keep
// removes those, and nothing else.
TEST(Kept, NamesOfTheRecorderOnly)
{
    struct {
        const char *NAME;
        bool KEPT;
        KEPT_ORDER ORDER;
    } CASES[] = {
        {"list.txt.2026-12-24", true, {2026, 12, 24, 1}},
        {"list.txt.2026-12-24.2", true, {2026, 12, 24, 2}},
        {"list.txt.2026-12-24.10", true, {2026, 12, 24, 10}},
        {"list.txt.2024-02-29", true, {2024, 2, 29, 1}},
        {"list.txt.2000-02-29", true, {2000, 2, 29, 1}},
        {"list.txt.10000-01-01", true, {10000, 1, 1, 1}},
        {"list.txt.2149383-12-31", true, {2149383, 12, 31, 1}},
        {"list.txt.2026-02-29", false, {}},
        {"list.txt.1900-02-29", false, {}},
        {"list.txt.2026-13-01", false, {}},
        {"list.txt.2026-00-10", false, {}},
        {"list.txt.2026-12-00", false, {}},
        {"list.txt.2026-12-32", false, {}},
        {"list.txt.2026-11-31", false, {}},
        {"list.txt.2026-12-24.1", false, {}},
        {"list.txt.2026-12-24.0", false, {}},
        {"list.txt.2026-12-24.02", false, {}},
        {"list.txt.2026-12-24.", false, {}},
        {"list.txt.2026-12-24.2.3", false, {}},
        {"list.txt.2026-12-24.-2", false, {}},
        {"list.txt.2026-12-24.+2", false, {}},
        {"list.txt.2026-12-24.99999999999999999999", false, {}},
        {"list.txt.2026-12-24.bak", false, {}},
        {"list.txt.2026-12-24x", false, {}},
        {"list.txt.2026-12-24 ", false, {}},
        {"list.txt.02026-12-24", false, {}},
        {"list.txt.026-12-24", false, {}},
        {"list.txt.2026-1-24", false, {}},
        {"list.txt.2026-012-24", false, {}},
        {"list.txt.2026-12-4", false, {}},
        {"list.txt.2026-12-024", false, {}},
        {"list.txt.+2026-12-24", false, {}},
        {"list.txt. 2026-12-24", false, {}},
        {"list.txt.2026_12_24", false, {}},
        {"list.txt.stamp-126400", false, {}},
        {"list.txt.lock", false, {}},
        {"list.txt.note", false, {}},
        {"list.txt", false, {}},
        {"list.txt.", false, {}},
        {"list.txt2026-12-24", false, {}},
        {"list.txtx2026-12-24", false, {}},
        {"list.tx.2026-12-24", false, {}},
        {"other.txt.2026-12-24", false, {}},
        {"xlist.txt.2026-12-24", false, {}},
        {"list.txt.2026-12-24.2026-12-25", false, {}},
    };
    for (const auto &C : CASES) {
        KEPT_ORDER AT = {-1, -1, -1, -1};
        EXPECT_EQ(KEPT_NAME_OF("list.txt", C.NAME, &AT), C.KEPT) << C.NAME;
        if (C.KEPT) {
            EXPECT_EQ(AT.YEAR, C.ORDER.YEAR) << C.NAME;
            EXPECT_EQ(AT.MONTH, C.ORDER.MONTH) << C.NAME;
            EXPECT_EQ(AT.DAY, C.ORDER.DAY) << C.NAME;
            EXPECT_EQ(AT.NUMBER, C.ORDER.NUMBER) << C.NAME;
        }
    }
    // A list whose own name looks kept has kept lists of its own.
    KEPT_ORDER AT;
    EXPECT_TRUE(KEPT_NAME_OF("list.txt.2026-12-24", "list.txt.2026-12-24.2026-12-25", &AT));
    EXPECT_FALSE(KEPT_NAME_OF("list", "list.txt.2026-12-24", &AT));
}

// Oldest first: by day, then by the number after it, as numbers.
TEST(Kept, Order)
{
    const char *OLDEST_FIRST[] = {
        "l.1999-12-31", "l.2000-01-01",    "l.2000-01-01.2", "l.2000-01-01.9", "l.2000-01-01.10", "l.2000-01-02",    "l.2000-02-01",
        "l.2000-10-01", "l.2000-12-31.99", "l.2001-01-01",   "l.9999-12-31",   "l.10000-01-01",   "l.10000-01-01.2",
    };
    const int N = sizeof OLDEST_FIRST / sizeof OLDEST_FIRST[0];
    KEPT_ORDER AT[N];
    for (int I = 0; I < N; I++)
        ASSERT_TRUE(KEPT_NAME_OF("l", OLDEST_FIRST[I], &AT[I])) << OLDEST_FIRST[I];
    for (int I = 0; I < N; I++)
        for (int J = 0; J < N; J++)
            EXPECT_EQ(KEPT_BEFORE(&AT[I], &AT[J]), I < J) << OLDEST_FIRST[I] << " and " << OLDEST_FIRST[J];
}

// The mount table's lines: a share whose locks stay on this machine is told
// by its options, on the device asked about only.
TEST(Mounts, LocksThatStayLocal)
{
    struct ROW {
        const char *LINE;
        MOUNT_LOCKS WANT;
        const char *OPTION;
    } ROWS[] = {
        {"36 25 0:45 / /srv/lists rw,relatime shared:1 - nfs4 server:/lists rw,vers=4.2,local_lock=none\n", LOCKS_SHARED, ""},
        {"36 25 0:45 / /srv/lists rw,relatime - nfs server:/lists rw,vers=3,nolock,proto=tcp\n", LOCKS_LOCAL, "nolock"},
        {"36 25 0:45 / /srv/lists rw - nfs4 server:/lists rw,local_lock=flock\n", LOCKS_LOCAL, "local_lock=flock"},
        {"36 25 0:45 / /srv/lists rw - nfs4 server:/lists rw,local_lock=all\n", LOCKS_LOCAL, "local_lock=all"},
        {"36 25 0:45 / /srv/lists rw - nfs4 server:/lists rw,local_lock=posix\n", LOCKS_SHARED, ""},
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,vers=3.1.1,nobrl,cache=strict,actimeo=0\n", LOCKS_LOCAL, "nobrl"},
        {"36 25 0:45 / /srv/lists rw,nobrl - smb3 //server/lists rw,actimeo=0\n", LOCKS_LOCAL, "nobrl"},
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,nobrlx,actimeo=0\n", LOCKS_SHARED, ""},
        // SMB's cache of names and attributes: only off (0) lets an event see
        // another machine's; none shown is the default of one second.
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,vers=3.1.1,cache=strict,actimeo=1,closetimeo=1\n", VIEW_CACHED, "actimeo=1"},
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,actimeo=10\n", VIEW_CACHED, "actimeo=10"},
        {"36 25 0:45 / /srv/lists rw - smb3 //server/lists rw,serverino\n", VIEW_CACHED, "actimeo=1"},
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,acregmax=0,acdirmax=30\n", VIEW_CACHED, "acdirmax=30"},
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,acregmax=0,acdirmax=0\n", LOCKS_SHARED, ""},
        {"36 25 0:45 / /srv/lists rw - cifs //server/lists rw,actimeo=0,closetimeo=1\n", LOCKS_SHARED, ""},
        {"36 25 0:45 / /srv/lists rw - nfs4 server:/lists rw,vers=4.2,acregmax=60\n", LOCKS_SHARED, ""},
        // Not a share: the words mean nothing there.
        {"36 25 0:45 / /srv/lists rw - ext4 /dev/sda1 rw,nolock\n", LOCKS_SHARED, ""},
        // Another device, or one whose number only starts alike.
        {"36 25 0:46 / /srv/other rw - nfs server:/other rw,nolock\n", NOT_THIS_MOUNT, ""},
        {"36 25 0:450 / /srv/other rw - nfs server:/other rw,nolock\n", NOT_THIS_MOUNT, ""},
        {"36 25 10:45 / /srv/other rw - nfs server:/other rw,nolock\n", NOT_THIS_MOUNT, ""},
        {"garbage\n", NOT_THIS_MOUNT, ""},
    };
    for (const ROW &R : ROWS) {
        char OPTION[32] = "";
        EXPECT_EQ(MOUNT_LINE_LOCKS(R.LINE, 0, 45, OPTION, sizeof OPTION), R.WANT) << R.LINE;
        EXPECT_STREQ(OPTION, R.OPTION) << R.LINE;
    }
}
