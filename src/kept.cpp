#include "kept.h"

#include <cstdio>
#include <cstring>

static bool LEAP(long long Y)
{
    return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
}

static int DAYS_IN(long long Y, int M)
{
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return M == 1 && LEAP(Y) ? 29 : DAYS[M];
}

bool KEPT_DAY(int32_t STAMP, char OUT[32])
{
    long long YEAR = 1900 + STAMP / 1000;
    int YDAY = STAMP % 1000;
    if (STAMP < 0 || YDAY >= (LEAP(YEAR) ? 366 : 365)) {
        snprintf(OUT, 32, "stamp-%ld", (long)STAMP);
        return false;
    }
    int M = 0;
    while (YDAY >= DAYS_IN(YEAR, M))
        YDAY -= DAYS_IN(YEAR, M++);
    // Seven digits of year at most: the date always fits.
    return snprintf(OUT, 32, "%04lld-%02d-%02d", YEAR, M + 1, YDAY + 1) < 32;
}

// Reads the decimal digits at *P, at least MIN of them, into *V.
static bool DIGITS(const char **P, int MIN, long long *V)
{
    const char *S = *P;
    *V = 0;
    while (*S >= '0' && *S <= '9' && S - *P < 18)
        *V = *V * 10 + (*S++ - '0');
    bool OK = S - *P >= MIN && !(*S >= '0' && *S <= '9');
    *P = S;
    return OK;
}

bool KEPT_NAME_OF(const char *BASE, const char *NAME, KEPT_ORDER *ORDER)
{
    size_t N = strlen(BASE);
    if (strncmp(NAME, BASE, N) != 0 || NAME[N] != '.')
        return false;
    const char *P = NAME + N + 1;
    long long Y, M, D;
    const char *YEAR_AT = P;
    if (!DIGITS(&P, 4, &Y) || (P - YEAR_AT > 4 && *YEAR_AT == '0') || *P++ != '-')
        return false;
    const char *AT = P;
    if (!DIGITS(&P, 2, &M) || P - AT != 2 || *P++ != '-')
        return false;
    AT = P;
    if (!DIGITS(&P, 2, &D) || P - AT != 2)
        return false;
    if (M < 1 || M > 12 || D < 1 || D > DAYS_IN(Y, (int)M - 1))
        return false;
    long long NUMBER = 1;
    if (*P == '.') {
        P++;
        AT = P;
        if (!DIGITS(&P, 1, &NUMBER) || *AT == '0' || NUMBER < 2)
            return false;
    }
    if (*P)
        return false;
    *ORDER = {Y, (int)M, (int)D, NUMBER};
    return true;
}

bool KEPT_BEFORE(const KEPT_ORDER *A, const KEPT_ORDER *B)
{
    if (A->YEAR != B->YEAR)
        return A->YEAR < B->YEAR;
    if (A->MONTH != B->MONTH)
        return A->MONTH < B->MONTH;
    if (A->DAY != B->DAY)
        return A->DAY < B->DAY;
    return A->NUMBER < B->NUMBER;
}

bool KEPT_NAME(const char *BASE, const KEPT_ORDER *ORDER, char *OUT, size_t CAP)
{
    int N = ORDER->NUMBER > 1 ? snprintf(OUT, CAP, "%s.%04lld-%02d-%02d.%lld", BASE, ORDER->YEAR, ORDER->MONTH, ORDER->DAY, ORDER->NUMBER)
                              : snprintf(OUT, CAP, "%s.%04lld-%02d-%02d", BASE, ORDER->YEAR, ORDER->MONTH, ORDER->DAY);
    return N > 0 && (size_t)N < CAP;
}
