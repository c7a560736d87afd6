#include "text_stream.h"

#include "platform.h"

#include <cstring>

void TEXT_IN_START(TEXT_IN *IN, FILE *F)
{
    IN->F = F;
    IN->AHEAD_AT = IN->AHEAD_END = 0;
    IN->DONE = false;
}

void TEXT_SKIP_MARK(TEXT_IN *IN)
{
    static const unsigned char MARK[3] = {0xEF, 0xBB, 0xBF};
    int N = 0;
    while (N < 3) {
        int C = getc(IN->F);
        if (C == EOF)
            break;
        IN->AHEAD[N++] = (unsigned char)C;
        if (C != MARK[N - 1])
            break;
    }
    IN->AHEAD_AT = 0;
    IN->AHEAD_END = N == 3 && memcmp(IN->AHEAD, MARK, 3) == 0 ? 0 : N;
}

int TEXT_GETC(TEXT_IN *IN)
{
    while (!IN->DONE) {
        int C = IN->AHEAD_AT < IN->AHEAD_END ? IN->AHEAD[IN->AHEAD_AT++] : getc(IN->F);
        if (C == EOF)
            return EOF;
        if (C == TEXT_SUB)
            IN->DONE = true;
        else if (C != TEXT_CR)
            return C;
    }
    return EOF;
}

bool TEXT_IN_FAILED(const TEXT_IN *IN)
{
    return ferror(IN->F) != 0;
}

bool TEXT_CREATE(TEXT_OUT *OUT, const char *PATH)
{
    OUT->F = P_CREATE(PATH);
    OUT->ERR = false;
    return OUT->F != NULL;
}

void TEXT_PUT_DOS(TEXT_OUT *OUT, const void *P, size_t N)
{
    if (N > 0 && !OUT->ERR && fwrite(P, 1, N, OUT->F) != N)
        OUT->ERR = true;
}

void TEXT_PUT(TEXT_OUT *OUT, const void *P, size_t N)
{
    const char *S = (const char *)P;
    const char *END = S + N;
    while (S < END) {
        const char *LF = (const char *)memchr(S, TEXT_LF, (size_t)(END - S));
        if (!LF) {
            TEXT_PUT_DOS(OUT, S, (size_t)(END - S));
            return;
        }
        TEXT_PUT_DOS(OUT, S, (size_t)(LF - S));
        TEXT_PUT_DOS(OUT, "\r\n", 2);
        S = LF + 1;
    }
}

void TEXT_PUT_LINE(TEXT_OUT *OUT, const char *A, const char *B)
{
    TEXT_PUT(OUT, A, strlen(A));
    TEXT_PUT(OUT, B, strlen(B));
    TEXT_PUT_DOS(OUT, "\r\n", 2);
}

void TEXT_SYNC(TEXT_OUT *OUT)
{
    if (!OUT->ERR && !P_SYNC(OUT->F))
        OUT->ERR = true;
}

bool TEXT_CLOSE(TEXT_OUT *OUT)
{
    bool OK = !OUT->ERR;
    if (fflush(OUT->F) != 0 || ferror(OUT->F))
        OK = false;
    if (fclose(OUT->F) != 0)
        OK = false;
    OUT->F = NULL;
    return OK;
}
