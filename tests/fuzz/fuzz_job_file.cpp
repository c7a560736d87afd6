// The job-file reader on arbitrary bytes: never a crash, every item within
// its storage, and the items exactly as the line rule gives them.
#include "job_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The items by the rule, written plainly: the text is the bytes before the
// first SUB with every CR dropped; each item takes the next characters up to
// and including a line feed, but no more than 255; an item read past the end
// stays empty; an item is its characters before the first LF or NUL.
static void MODEL(const uint8_t *P, size_t N, std::string ITEMS[6])
{
    std::string TEXT;
    for (size_t I = 0; I < N && P[I] != 26; I++)
        if (P[I] != 13)
            TEXT += (char)P[I];
    size_t AT = 0;
    for (int K = 0; K < 6; K++) {
        ITEMS[K].clear();
        if (AT >= TEXT.size())
            continue;
        size_t LF = TEXT.find('\n', AT);
        size_t TAKE = LF == std::string::npos ? TEXT.size() - AT : LF - AT + 1;
        if (TAKE > ITEM_SIZE - 1)
            TAKE = ITEM_SIZE - 1;
        std::string LINE = TEXT.substr(AT, TAKE);
        AT += TAKE;
        ITEMS[K] = LINE.substr(0, LINE.find_first_of(std::string("\n\0", 2)));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *DATA, size_t SIZE)
{
    FILE *F = fmemopen((void *)(SIZE ? DATA : (const uint8_t *)""), SIZE, "rb");
    if (!F)
        abort();
    TEXT_IN FIN;
    TEXT_IN_START(&FIN, F);
    char ITEM[6][ITEM_SIZE + 1];
    memset(ITEM, 0, sizeof ITEM);
    for (int K = 0; K < 6; K++) {
        ITEM[K][ITEM_SIZE] = 'X'; // a guard past the storage
        P_GETS(ITEM[K], &FIN);
    }
    fclose(F);
    if (FIN.ERR)
        abort();
    std::string WANT[6];
    MODEL(DATA, SIZE, WANT);
    for (int K = 0; K < 6; K++) {
        if (ITEM[K][ITEM_SIZE] != 'X' || strlen(ITEM[K]) >= ITEM_SIZE)
            abort();
        if (WANT[K] != ITEM[K])
            abort();
    }
    return 0;
}
