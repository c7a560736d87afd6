// The job-file reader on arbitrary bytes: never a crash, every item within
// its storage, the items exactly as the line rule gives them, and a line too
// long for its item refused.
#include "job_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The items by the rule, written plainly: a UTF-8 byte-order mark at the
// start is skipped; the text is the bytes before the first SUB with every CR
// dropped; each item is the next line without its line feed, cut at its
// first NUL; an item read past the end stays empty. The result is the number
// of items read before a line of more than 255 characters, or 6.
static int MODEL(const uint8_t *P, size_t N, std::string ITEMS[6])
{
    size_t FROM = N >= 3 && memcmp(P, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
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
        if (LINE.size() > ITEM_SIZE - 1)
            return K;
        AT = LF == std::string::npos ? TEXT.size() : LF + 1;
        ITEMS[K] = LINE.substr(0, LINE.find('\0'));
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
    TEXT_SKIP_MARK(&FIN);
    char ITEM[6][ITEM_SIZE + 1];
    memset(ITEM, 0, sizeof ITEM);
    int READ = 0;
    for (; READ < 6; READ++) {
        ITEM[READ][ITEM_SIZE] = 'X'; // a guard past the storage
        if (!P_GETS(ITEM[READ], &FIN))
            break;
    }
    if (TEXT_IN_FAILED(&FIN))
        abort();
    fclose(F);
    std::string WANT[6];
    if (MODEL(DATA, SIZE, WANT) != READ)
        abort();
    for (int K = 0; K < READ; K++) {
        if (ITEM[K][ITEM_SIZE] != 'X' || strlen(ITEM[K]) >= ITEM_SIZE)
            abort();
        if (WANT[K] != ITEM[K])
            abort();
    }
    return 0;
}
