// The list rebuild on arbitrary names and data, with a small buffer so that
// refills and long lines are common, compared with the plain model.
#include "list_model.h"
#include "list_rebuild.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Input: one byte choosing the work buffer's size, the name up to the first NUL
// (at most 255 bytes), then the data file's bytes. A name read from a job
// file holds no CR, LF or SUB: those bytes are left out of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *IN, size_t SIZE)
{
    if (SIZE < 1)
        return 0;
    const size_t CAP = WRK_MIN + IN[0] * 3;
    const uint8_t *P = IN + 1, *END = IN + SIZE;
    const uint8_t *NUL = (const uint8_t *)memchr(P, 0, (size_t)(END - P));
    if (!NUL || NUL - P > 255)
        return 0;
    std::string NAME;
    for (const uint8_t *Q = P; Q < NUL; Q++)
        if (*Q != 10 && *Q != 13 && *Q != 26)
            NAME += (char)*Q;
    std::string DATA((const char *)NUL + 1, (size_t)(END - NUL - 1));

    FILE *FIN = fmemopen((void *)(DATA.empty() ? "" : DATA.data()), DATA.size(), "rb");
    char *OUT = NULL;
    size_t OUT_SIZE = 0;
    FILE *FOUT = open_memstream(&OUT, &OUT_SIZE);
    if (!FIN || !FOUT)
        abort();
    static unsigned char WRK[1 + WRK_MIN + 255 * 3];
    COPY_RESULT R = LIST_COPY(FIN, FOUT, NAME.c_str(), WRK, CAP);
    fclose(FIN);
    if (!TEXT_CLOSE(FOUT) || R != COPY_OK)
        abort();
    std::string GOT(OUT, OUT_SIZE);
    free(OUT);
    if (GOT != KEPT_LINES(DATA, NAME))
        abort();
    return 0;
}
