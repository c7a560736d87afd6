// The job file's items as the line rule gives them, written for clarity, not
// speed: the one model of the job-file reader that its unit tests and its
// fuzz target compare it with.
#pragma once

#include "job_file.h"

#include <string>

struct JOB_ITEMS {
    std::string ITEM[6]; // NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG: empty when not read
    int READ;            // items read before a line too long for its item or holding a NUL; 6 for all
    TEXT_MARK MARK;
};

// A UTF-8 byte-order mark at the start is skipped, and a UTF-16 one ends the
// reading; the text is the bytes before the first SUB with every CR dropped;
// each item is the next line without its line feed; an item read past the
// end stays empty.
inline JOB_ITEMS JOB_MODEL(const std::string &BYTES)
{
    JOB_ITEMS J = {{}, 0, TEXT_NO_MARK};
    if (BYTES.compare(0, 2, "\xFF\xFE") == 0 || BYTES.compare(0, 2, "\xFE\xFF") == 0) {
        J.MARK = TEXT_UTF16_MARK;
        return J;
    }
    size_t FROM = 0;
    if (BYTES.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        J.MARK = TEXT_UTF8_MARK;
        FROM = 3;
    }
    std::string TEXT;
    for (size_t I = FROM; I < BYTES.size() && BYTES[I] != '\x1a'; I++)
        if (BYTES[I] != '\r')
            TEXT += BYTES[I];
    size_t AT = 0;
    for (; J.READ < 6 && AT < TEXT.size(); J.READ++) {
        size_t LF = TEXT.find('\n', AT);
        std::string LINE = TEXT.substr(AT, LF == std::string::npos ? std::string::npos : LF - AT);
        if (LINE.size() > ITEM_SIZE - 1 || LINE.find('\0') != std::string::npos)
            return J;
        J.ITEM[J.READ] = LINE;
        AT = LF == std::string::npos ? TEXT.size() : LF + 1;
    }
    J.READ = 6; // the items past the end are read too, as empty ones
    return J;
}
