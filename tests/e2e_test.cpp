// End-to-end tests: the real binary, a fresh folder per case, exact bytes.
// Usage: e2e_test [gtest options] [--windows] [--emulator 'WORDS'] ROLLOVER [ROLLOVER_WITH_TEST_CLOCK]
//   --windows: the binaries are the Windows build, run under wine (or the --emulator's words);
//   --emulator 'QEMU -L SYSROOT': a cross-build, run under qemu-user.
// Without the test-clock build, the cases that need a fixed date are left out.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <linux/capability.h>
#include <sstream>
#include <sys/prctl.h>
#include <unistd.h>

// Today's stamp on the machine's clock, after waiting out the last minutes
// before a midnight, so that no run of the tests sees the date change.
static TEST_DAY TODAY()
{
    for (;;) {
        const time_t NOW = time(NULL);
        struct tm T;
        localtime_r(&NOW, &T);
        const int LEFT = 86400 - (T.tm_hour * 3600 + T.tm_min * 60 + T.tm_sec);
        if (LEFT > 900)
            return {NO_CLOCK, (int32_t)(T.tm_year * 1000 + T.tm_yday)};
        sleep((unsigned)LEFT + 1);
    }
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Out of the bounding set, root's power to pass over a file's mode is lost
    // by every program this one starts, so that as root too a mode holds.
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    unsetenv("ROLLOVER_TEST_CLOCK");
    std::vector<std::string> BINARIES, EMULATOR;
    for (int I = 1; I < argc; I++) {
        if (strcmp(argv[I], "--windows") == 0) {
            WINDOWS = true;
        } else if (strcmp(argv[I], "--emulator") == 0 && I + 1 < argc) {
            std::istringstream WORDS(argv[++I]);
            for (std::string W; WORDS >> W;)
                EMULATOR.push_back(W);
        } else {
            std::error_code E;
            BINARIES.push_back(std::filesystem::canonical(argv[I], E).string());
            if (E) {
                fprintf(stderr, "e2e_test: %s: %s\n", argv[I], E.message().c_str());
                return 2;
            }
        }
    }
    if (BINARIES.empty() || BINARIES.size() > 2) {
        fprintf(stderr, "usage: %s [--windows] [--emulator 'WORDS'] ROLLOVER [ROLLOVER_WITH_TEST_CLOCK]\n", argv[0]);
        return 2;
    }
    TOOL = BINARIES[0];
    TOOL_CLOCK = BINARIES.size() == 2 ? BINARIES[1] : "";
    DAY = TOOL_CLOCK.empty() ? TODAY() : TEST_DAY{UTC_TIME("1995-03-02 12:00:00"), 95060};
    if (WINDOWS) {
        // Wine's server opens files for its programs: it must run under the
        // same limits as they do, or a file's mode would not hold for them.
        // So any server left from before is stopped, and a new one started.
        std::string SAID;
        RUN_TOOL("wineserver", "/", NO_CLOCK, {"-k"}, &SAID);
        if (RUN_TOOL("wineserver", "/", NO_CLOCK, {"-p30"}, &SAID) != 0) {
            fprintf(stderr, "e2e_test: can't start wineserver: %s\n", SAID.c_str());
            return 2;
        }
        if (EMULATOR.empty())
            EMULATOR = {"wine"};
    }
    LAUNCHER = EMULATOR;
    const int STATUS = RUN_ALL_TESTS();
    PRINT_LEFT_OUT();
    TIDY_TEMP_ROOT();
    return STATUS;
}
