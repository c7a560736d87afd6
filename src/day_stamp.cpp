#include "day_stamp.h"

#include "clock.h"

// The stamp of a broken-down date, in 32-bit two's-complement arithmetic.
static int32_t STAMP_OF(const struct tm *TX)
{
    // Unsigned arithmetic wraps where signed would overflow; the result is the
    // 32-bit two's-complement value.
    uint32_t V = (uint32_t)TX->tm_year * 1000u + (uint32_t)TX->tm_yday;
    return (int32_t)V;
}

bool TODAY_STAMP(int32_t *CURR)
{
    int64_t TI;
    struct tm TX;
    if (!OS_NOW(&TI) || !OS_LOCAL_DATE(&TI, &TX))
        return false;
    *CURR = STAMP_OF(&TX);
    return true;
}

void STAMP_TO_BYTES(int32_t STAMP, unsigned char BYTES[4])
{
    uint32_t V = (uint32_t)STAMP;
    // Shifting makes the order the same on any processor: 124060 is 0x1E49C, stored as 9C E4 01
    // 00.
    for (int I = 0; I < 4; I++)
        BYTES[I] = (unsigned char)(V >> (8 * I));
}

int32_t STAMP_FROM_BYTES(const unsigned char BYTES[4])
{
    uint32_t V = 0;
    for (int I = 0; I < 4; I++)
        V |= (uint32_t)BYTES[I] << (8 * I);
    return (int32_t)V;
}

STAMP_READ READ_STAMP(const char *PATH, int32_t *PREV, OS_EARLIER *WAS)
{
    OS_EARLIER NONE;
    if (!WAS)
        WAS = &NONE;
    WAS->THERE = false;
    WAS->N = 0;
    OS_OPEN_RESULT HOW;
    FILE *FIN = OS_OPEN_READ(PATH, &HOW);
    if (!FIN)
        return HOW == OS_MISSING ? STAMP_NONE : STAMP_READ_FAILED;
    // Four bytes, read straight: a buffer of the stream's own would cost an
    // fstat for its size.
    (void)setvbuf(FIN, NULL, _IONBF, 0);
    unsigned char *BYTES = WAS->BYTES;
    size_t GOT = fread(BYTES, 1, 4, FIN);
    WAS->THERE = true;
    WAS->N = GOT;
    bool FAILED = GOT < 4 && ferror(FIN);
    if (!OS_CLOSE_IN(FIN))
        FAILED = true;
    if (FAILED)
        return STAMP_READ_FAILED;
    if (GOT < 4)
        return STAMP_NONE;
    *PREV = STAMP_FROM_BYTES(BYTES);
    return STAMP_FOUND;
}

STAMP_STORE STORE_STAMP(const char *PATH, int32_t STAMP, const OS_EARLIER *WAS)
{
    unsigned char BYTES[4];
    STAMP_TO_BYTES(STAMP, BYTES);
    switch (OS_STORE_IN_PLACE(PATH, BYTES, 4)) {
    case OS_STORED:
        // A new file whose folder can't be flushed counts as a failed store, and OS_PUT_BACK then
        // removes it.
        if (WAS->THERE || OS_SYNC_FOLDER(PATH))
            return STAMP_STORED;
        break;
    case OS_STORE_OPEN_FAILED:
        return STAMP_OPEN_FAILED;
    case OS_STORE_WRITE_FAILED:
        break;
    }
    return OS_PUT_BACK(PATH, WAS) ? STAMP_WRITE_FAILED : STAMP_NOT_PUT_BACK;
}
