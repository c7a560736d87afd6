// The job-file reader on arbitrary bytes: never a crash, every item within
// its storage, the items exactly as the model (job_model.h) gives them, a
// line too long for its item or holding a NUL refused, and the byte-order
// mark told.
#include "job_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *DATA, size_t SIZE)
{
    FILE *F = fmemopen((void *)(SIZE ? DATA : (const uint8_t *)""), SIZE, "rb");
    if (!F)
        abort();
    TEXT_IN FIN;
    TEXT_IN_START(&FIN, F);
    const JOB_ITEMS WANT = JOB_MODEL(std::string((const char *)DATA, SIZE));
    const TEXT_MARK MARK = TEXT_SKIP_MARK(&FIN);
    if (MARK != WANT.MARK)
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
    if (WANT.READ != READ)
        abort();
    for (int K = 0; K < READ; K++) {
        if (ITEM[K][ITEM_SIZE] != 'X' || strlen(ITEM[K]) >= ITEM_SIZE)
            abort();
        if (WANT.ITEM[K] != ITEM[K])
            abort();
    }
    return 0;
}
