// The new list as its definition gives it, written for clarity, not speed.
#pragma once

#include <string>

// The lines of DATA (read as DOS text: CRs dropped, ended by a SUB) in which
// NAME does not occur, each ended by CR LF.
inline std::string KEPT_LINES(const std::string &DATA, const std::string &NAME)
{
    std::string TEXT;
    for (char C : DATA) {
        if (C == '\x1a')
            break;
        if (C != '\r')
            TEXT += C;
    }
    std::string OUT;
    size_t AT = 0;
    while (AT < TEXT.size()) {
        size_t LF = TEXT.find('\n', AT);
        std::string LINE = TEXT.substr(AT, LF == std::string::npos ? std::string::npos : LF - AT);
        if (LINE.find(NAME) == std::string::npos)
            OUT += LINE + "\r\n";
        if (LF == std::string::npos)
            break;
        AT = LF + 1;
    }
    return OUT;
}
