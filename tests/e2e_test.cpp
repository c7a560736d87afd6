// End-to-end tests: the real binary, a fresh folder per case, exact bytes.
// Usage: e2e_test ROLLOVER ROLLOVER_WITH_TEST_CLOCK [gtest options]
//        e2e_test --windows ROLLOVER.EXE [ROLLOVER_WITH_TEST_CLOCK.EXE]   (run under wine)
//        e2e_test --emulator 'QEMU -L SYSROOT' ROLLOVER ROLLOVER_WITH_TEST_CLOCK
//                                                   (a cross-build, run under qemu-user)
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

static std::string ABSOLUTE(const char *PATH)
{
    char *A = realpath(PATH, NULL);
    if (!A) {
        fprintf(stderr, "e2e_test: can't find %s\n", PATH);
        exit(2);
    }
    std::string S = A;
    free(A);
    return S;
}

static std::string ON_PATH(const char *NAME)
{
    const char *P = getenv("PATH");
    std::string PATH = P ? P : "/usr/bin:/bin";
    for (size_t AT = 0; AT <= PATH.size();) {
        size_t END = PATH.find(':', AT);
        if (END == std::string::npos)
            END = PATH.size();
        std::string TRY = PATH.substr(AT, END - AT) + "/" + NAME;
        if (access(TRY.c_str(), X_OK) == 0)
            return TRY;
        AT = END + 1;
    }
    fprintf(stderr, "e2e_test: %s is not on PATH\n", NAME);
    exit(2);
}

// Today's stamp on the machine's clock, after waiting out the last minutes
// before a midnight, so that no run of the tests sees the date change.
static TEST_DAY TODAY()
{
    for (;;) {
        time_t NOW = time(NULL);
        struct tm T;
        localtime_r(&NOW, &T);
        int LEFT = 86400 - (T.tm_hour * 3600 + T.tm_min * 60 + T.tm_sec);
        if (LEFT > 900)
            return {NO_CLOCK, (int32_t)(T.tm_year * 1000 + T.tm_yday)};
        sleep((unsigned)LEFT + 1);
    }
}

// Wine's server opens files for its programs: it must run under the same
// limits as they do, or a file's mode would not hold for them. So any server
// left from before is stopped, and a new one started without DAC override.
static void START_WINESERVER()
{
    if (system("wineserver -k >/dev/null 2>&1") == -1)
        exit(2);
    pid_t PID = fork();
    if (PID == 0) {
        DROP_DAC_OVERRIDE();
        execlp("wineserver", "wineserver", "-p30", (char *)NULL);
        _exit(127);
    }
    int WS;
    if (PID < 0 || waitpid(PID, &WS, 0) != PID || !WIFEXITED(WS) || WEXITSTATUS(WS) != 0) {
        fprintf(stderr, "e2e_test: can't start wineserver\n");
        exit(2);
    }
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "--windows") == 0) {
        WINDOWS = true;
        TOOL = ABSOLUTE(argv[2]);
        LAUNCHER = {ON_PATH("wine")};
        TRACING = {"WINEDEBUG=warn+file"};
        START_WINESERVER();
        if (argc == 4) {
            TOOL_CLOCK = ABSOLUTE(argv[3]);
            DAY = {AT("1995-03-02 12:00:00"), 95060};
        } else {
            DAY = TODAY();
        }
    } else if (argc == 5 && strcmp(argv[1], "--emulator") == 0) {
        for (const char *P = argv[2]; *P;) { // the words of the emulator's command
            size_t N = strcspn(P, " ");
            if (N)
                LAUNCHER.push_back(std::string(P, N));
            P += N + (P[N] == ' ');
        }
        LAUNCHER[0] = ON_PATH(LAUNCHER[0].c_str());
        TRACING = {"QEMU_STRACE=1"};
        TOOL = ABSOLUTE(argv[3]);
        TOOL_CLOCK = ABSOLUTE(argv[4]);
        DAY = {AT("1995-03-02 12:00:00"), 95060};
    } else if (argc == 3) {
        TOOL = ABSOLUTE(argv[1]);
        TOOL_CLOCK = ABSOLUTE(argv[2]);
        DAY = {AT("1995-03-02 12:00:00"), 95060};
    } else {
        fprintf(stderr, "usage: %s ROLLOVER ROLLOVER_WITH_TEST_CLOCK\n       %s --windows ROLLOVER.EXE [ROLLOVER_WITH_TEST_CLOCK.EXE]\n"
                        "       %s --emulator 'QEMU -L SYSROOT' ROLLOVER ROLLOVER_WITH_TEST_CLOCK\n",
                argv[0], argv[0], argv[0]);
        return 2;
    }
    int STATUS = RUN_ALL_TESTS();
    PRINT_LEFT_OUT();
    TIDY_TEMP_ROOT();
    return STATUS;
}
