// Robustness of the whole run: a job file cut short, the limits of the
// process, and a calling job driven through thousands of days against a
// model of the list.
#include "harness.h"
#include "list_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>

// A job file cut short: the items of every cut are the unit test's
// (ReadJob.EveryCutOfAJobFileReadsCleanly). Cut before its log path there is
// no log and nothing is written; cut inside it, the log is the file of the
// part that was read.
TEST(Cut, JobFileBeforeAndInsideTheLogPath)
{
    const std::string FULL = JOB("alice", "alice: in", "d.txt", "n.txt", "r.dat", "l.txt");
    const std::string LIST = DOS({"bob", "alice: out"});
    CASE NO_LOG = {
        "job file cut in the rollover path", {{"job.txt", FULL.substr(0, FULL.find("r.dat") + 3)}, {"d.txt", LIST}}, 1, {}, DAY.CLOCK};
    // Windows drops the dots that end a file name: "l." is the file "l".
    CASE IN_LOG = {"job file cut in the log path, after \"l.\"",
                   {{"job.txt", FULL.substr(0, FULL.find("l.txt") + 2)}, {"d.txt", LIST}},
                   99,
                   {{WINDOWS ? "l" : "l.", DOS({"alice", CURRENT(), "File not found:r.dat", "No Date Rollover"})},
                    {"n.txt", DOS({"bob", "alice: in"})},
                    {"r.dat", STAMP(DAY.CURR)}},
                   DAY.CLOCK};
    for (const CASE *C : {&NO_LOG, &IN_LOG})
        RUN_CASE(*C);
}

// Limits of the process, set in the child before it starts: a small stack,
// and a file-size limit below the new list's size, past which a write fails
// (EFBIG) rather than the process being killed by SIGXFSZ.
TEST(Limits, SmallStackAndFileSizeLimit)
{
    std::vector<std::string> LINES;
    for (int I = 0; I < 2000; I++)
        LINES.push_back((I % 10 ? "line " : "alice ") + std::to_string(I) + std::string(20, '.'));
    const std::string LIST = DOS(LINES), ENTRY = "alice: in";
    const FILES F = {{"job.txt", JOB("alice", ENTRY)}, {"data.txt", LIST}, {"rol.dat", STAMP(DAY.CURR)}};
    const long LIMIT = 16 * 1024;
    ASSERT_GT(KEPT_LINES(LIST, "alice").size(), (size_t)LIMIT);
    CASE STACK = {
        "a stack of 256 KiB",
        F,
        99,
        {{"log.txt", DOS({"alice", CURRENT(), PREVIOUS(0), "No Date Rollover"})}, {"new.txt", KEPT_LINES(LIST, "alice") + DOS({ENTRY})}},
        DAY.CLOCK};
    STACK.HOW.STACK = 256 * 1024;
    CASE FILE_SIZE = {"files limited to 16 KiB, the new list longer",
                      F,
                      1,
                      {{"log.txt", DOS({"alice", CURRENT(), PREVIOUS(0), "unable to write:new.txt"})}},
                      DAY.CLOCK};
    FILE_SIZE.HOW.FILE_SIZE = LIMIT;
    for (CASE *C : {&STACK, &FILE_SIZE}) {
        C->LINUX_ONLY = "limits of a POSIX process";
        RUN_CASE(*C);
    }
}

// The calling job runs the tool several times a day under different names and
// moves the new list over the data file after each 98 or 99; the clock moves
// on by hours to weeks, and now and then back. After every run the list and
// the status must be what a model of them predicts.
TEST(CallingJob, ThousandsOfDays)
{
    if (TOOL_CLOCK.empty()) {
        NOTE_LEFT_OUT("needs a fixed date, which only the test-clock build gives", "the simulated calling job");
        GTEST_SKIP();
    }
    const std::string DIR = FRESH_FOLDER();
    std::mt19937_64 R(1995);
    const char *NAMES[] = {"alice", "bob", "carol", "al"}; // "al" also drops alice's lines
    int64_t T = UTC_TIME("1995-03-02 08:00:00");
    std::vector<std::string> LIST;
    bool STORED = false;
    int32_t PREV = 0;
    std::set<int32_t> DAYS;
    int RUNS = 0, ROLLOVERS = 0, BACK = 0;
    // Under an emulator, where each run starts far slower, a thirtieth of it.
    const int STEPS = LAUNCHER.empty() ? 3000 : 100;
    for (int STEP = 0; STEP < STEPS && !HasFailure(); STEP++) {
        switch (R() % 10) {
        case 0:
            T -= (int64_t)(1 + R() % 240) * 3600;
            BACK++;
            break; // back by up to ten days
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            T += (int64_t)(1 + R() % 12) * 3600;
            break;
        case 6:
        case 7:
        case 8:
            T += (int64_t)(1 + R() % 72) * 3600;
            break;
        default:
            T += (int64_t)(1 + R() % 21) * 86400;
            break;
        }
        for (int K = 0, RUNS_TODAY = 1 + (int)(R() % 3); K < RUNS_TODAY; K++) {
            const int64_t NOW = T + K * 60;
            const std::string NAME = NAMES[R() % 4];
            const std::string ENTRY = NAME + ": entry " + std::to_string(RUNS);
            ASSERT_TRUE(WRITE_FILE(DIR + "/job.txt", JOB(NAME, ENTRY)));
            std::string SAID;
            int STATUS = RUN_TOOL(TOOL_CLOCK, DIR, NOW, {"job.txt"}, &SAID);
            RUNS++;

            time_t TI = (time_t)NOW;
            struct tm TX;
            gmtime_r(&TI, &TX);
            const int32_t CURR = TX.tm_year * 1000 + TX.tm_yday;
            DAYS.insert(CURR);
            const bool ROLLOVER = STORED && CURR > PREV;
            std::vector<std::string> NEXT;
            if (!ROLLOVER)
                for (const std::string &L : LIST)
                    if (L.find(NAME) == std::string::npos)
                        NEXT.push_back(L);
            NEXT.push_back(ENTRY);
            if (!STORED || CURR > PREV)
                PREV = CURR;
            STORED = true;
            ROLLOVERS += ROLLOVER;

            SCOPED_TRACE("run " + std::to_string(RUNS) + " at " + std::to_string(NOW));
            ASSERT_EQ(STATUS, ROLLOVER ? 98 : 99) << "the log: " << READ_ALL(DIR + "/log.txt") << "\nthe console: " << SAID;
            ASSERT_EQ(SAID, "");
            ASSERT_EQ(READ_ALL(DIR + "/new.txt"), DOS(NEXT));
            ASSERT_EQ(READ_ALL(DIR + "/rol.dat"), STAMP(PREV));
            ASSERT_EQ(rename((DIR + "/new.txt").c_str(), (DIR + "/data.txt").c_str()), 0);
            LIST = NEXT;
        }
    }
    printf("calling job: %d runs on %zu different days over %lld days of clock (stamps %d to %d), %d rollovers, clock set back %d times\n",
           RUNS, DAYS.size(), (long long)((T - UTC_TIME("1995-03-02 08:00:00")) / 86400), *DAYS.begin(), *DAYS.rbegin(), ROLLOVERS, BACK);
    std::error_code E;
    if (!HasFailure()) {
        ASSERT_NE(std::filesystem::remove_all(DIR, E), (uintmax_t)-1) << E.message();
    }
}
