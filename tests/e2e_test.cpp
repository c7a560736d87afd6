// End-to-end tests: the real binary, a fresh folder per case, exact bytes.
// Usage: e2e_test ROLLOVER ROLLOVER_WITH_TEST_CLOCK [gtest options]
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: %s ROLLOVER ROLLOVER_WITH_TEST_CLOCK\n", argv[0]);
        return 2;
    }
    // Each run starts in its own folder: the binaries are named absolutely.
    char *A = realpath(argv[1], NULL), *B = realpath(argv[2], NULL);
    if (!A || !B) {
        fprintf(stderr, "%s: can't find %s\n", argv[0], A ? argv[2] : argv[1]);
        return 2;
    }
    TOOL = A;
    TOOL_CLOCK = B;
    free(A);
    free(B);
    return RUN_ALL_TESTS();
}
