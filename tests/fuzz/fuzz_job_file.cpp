// The job-file reader on arbitrary bytes: never a crash, every item within
// its storage, the items exactly as the line rule gives them, a line too long
// for its item or holding a NUL refused, and the byte-order mark told.
#include "job_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The items by the rule, written plainly: a UTF-8 byte-order mark at the
// start is skipped, and a UTF-16 one ends the reading; the text is the bytes
// before the first SUB with every CR dropped; each item is the next line
// without its line feed; an item read past the end stays empty. The result
// is the number of items read before a line of more than 255 characters or
// one holding a NUL, or 6.
static int MODEL(const uint8_t *P, size_t N, std::string ITEMS[6], TEXT_MARK *MARK)
{
    *MARK = TEXT_NO_MARK;
    if (N >= 2 && (memcmp(P, "\xFF\xFE", 2) == 0 || memcmp(P, "\xFE\xFF", 2) == 0)) {
        *MARK = TEXT_UTF16_MARK;
        return 0;
    }
    size_t FROM = N >= 3 && memcmp(P, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    if (FROM)
        *MARK = TEXT_UTF8_MARK;
    std::string TEXT;
    for (size_t I = FROM; I < N && P[I] != 26; I++)
        if (P[I] != 13)
            TEXT += (char)P[I];
    size_t AT = 0;
    for (int K = 0; K < 6; K++) {
        ITEMS[K].clear();
        if (AT >= TEXT.size())
            continue;
        size_t LF = TEXT.find('\n', AT);
        std::string LINE = TEXT.substr(AT, LF == std::string::npos ? std::string::npos : LF - AT);
        if (LINE.size() > ITEM_SIZE - 1 || LINE.find('\0') != std::string::npos)
            return K;
        AT = LF == std::string::npos ? TEXT.size() : LF + 1;
        ITEMS[K] = LINE;
    }
    return 6;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *DATA, size_t SIZE)
{
    FILE *F = fmemopen((void *)(SIZE ? DATA : (const uint8_t *)""), SIZE, "rb");
    if (!F)
        abort();
    TEXT_IN FIN;
    TEXT_IN_START(&FIN, F);
    std::string WANT[6];
    TEXT_MARK WANT_MARK;
    const int WANT_READ = MODEL(DATA, SIZE, WANT, &WANT_MARK);
    const TEXT_MARK MARK = TEXT_SKIP_MARK(&FIN);
    if (MARK != WANT_MARK)
        abort();
    char ITEM[6][ITEM_SIZE + 1];
    memset(ITEM, 0, sizeof ITEM);
    int READ = 0;
    for (; READ < 6 && MARK != TEXT_UTF16_MARK; READ++) {
        ITEM[READ][ITEM_SIZE] = 'X'; // a guard past the storage
        if (!P_GETS(ITEM[READ], &FIN))
            break;
    }
    if (TEXT_IN_FAILED(&FIN))
        abort();
    fclose(F);
    if (WANT_READ != READ)
        abort();
    for (int K = 0; K < READ; K++) {
        if (ITEM[K][ITEM_SIZE] != 'X' || strlen(ITEM[K]) >= ITEM_SIZE)
            abort();
        if (WANT[K] != ITEM[K])
            abort();
    }
    return 0;
}
