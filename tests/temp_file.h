// Temporary files for the unit tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// A file holding BYTES in the temporary folder ($TMPDIR), removed when the
// object goes.
struct TEMP_FILE {
    std::string PATH;
    explicit TEMP_FILE(const std::string &BYTES = "")
    {
        std::error_code E;
        PATH = (std::filesystem::temp_directory_path(E) / "rollover-unit-XXXXXX").string();
        const int FD = E ? -1 : mkstemp(PATH.data());
        if (FD < 0 || write(FD, BYTES.data(), BYTES.size()) != (ssize_t)BYTES.size() || close(FD) != 0)
            abort();
    }
    ~TEMP_FILE()
    {
        unlink(PATH.c_str());
    }
    std::string READ() const
    {
        std::ifstream F(PATH, std::ios::binary);
        std::ostringstream S;
        if (!F)
            abort();
        S << F.rdbuf();
        return S.str();
    }
};
