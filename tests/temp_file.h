// Temporary files for the unit tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A file holding BYTES, removed when the object goes.
struct TEMP_FILE {
    std::string PATH;
    explicit TEMP_FILE(const std::string &BYTES = "")
    {
        char NAME[] = "/tmp/rollover-unit-XXXXXX";
        int FD = mkstemp(NAME);
        if (FD < 0 || write(FD, BYTES.data(), BYTES.size()) != (ssize_t)BYTES.size() || close(FD) != 0)
            abort();
        PATH = NAME;
    }
    ~TEMP_FILE() { unlink(PATH.c_str()); }
    std::string READ() const
    {
        std::string S;
        FILE *F = fopen(PATH.c_str(), "rb");
        if (!F)
            abort();
        char B[4096];
        size_t N;
        while ((N = fread(B, 1, sizeof B, F)) > 0)
            S.append(B, N);
        fclose(F);
        return S;
    }
};
