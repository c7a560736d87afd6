#include "search.h"

#include <cstring>

const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    if (LEN == 0)
        return P;
    for (const unsigned char *Q = P, *END = P + N; (size_t)(END - Q) >= LEN; Q++) {
        Q = (const unsigned char *)memchr(Q, NAME[0], (size_t)(END - Q) - LEN + 1);
        if (!Q)
            return NULL;
        if (memcmp(Q + 1, NAME + 1, LEN - 1) == 0)
            return Q;
    }
    return NULL;
}
