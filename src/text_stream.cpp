#include "text_stream.h"

#include <cstring>

OS_OPEN_RESULT TEXT_IN_OPEN(TEXT_IN *IN, const char *PATH, OS_IDENTITY *ID)
{
    OS_OPEN_RESULT HOW;
    TEXT_IN_START(IN, OS_OPEN_READ(PATH, &HOW, ID));
    if (IN->F)
        (void)setvbuf(IN->F, IN->BUF, _IOFBF, sizeof IN->BUF);
    return HOW;
}

void TEXT_IN_START(TEXT_IN *IN, FILE *F)
{
    IN->F = F;
    IN->AHEAD_AT = IN->AHEAD_END = 0;
    IN->DONE = false;
}

TEXT_MARK TEXT_SKIP_MARK(TEXT_IN *IN)
{
    static const struct {
        unsigned char BYTES[3];
        int LEN;
        TEXT_MARK KIND;
    } MARKS[] = {{{0xEF, 0xBB, 0xBF}, 3, TEXT_UTF8_MARK}, {{0xFF, 0xFE}, 2, TEXT_UTF16_MARK}, {{0xFE, 0xFF}, 2, TEXT_UTF16_MARK}};
    IN->AHEAD_AT = IN->AHEAD_END = 0;
    int C = getc(IN->F);
    if (C == EOF)
        return TEXT_NO_MARK;
    int N = 0;
    IN->AHEAD[N++] = (unsigned char)C;
    // The marks' first bytes differ: the first byte read picks one.
    for (const auto &M : MARKS) {
        if (M.BYTES[0] != C)
            continue;
        while (N < M.LEN && IN->AHEAD[N - 1] == M.BYTES[N - 1] && (C = getc(IN->F)) != EOF)
            IN->AHEAD[N++] = (unsigned char)C;
        if (N == M.LEN && memcmp(IN->AHEAD, M.BYTES, (size_t)N) == 0)
            return M.KIND;
        break;
    }
    IN->AHEAD_END = N;
    return TEXT_NO_MARK;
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

bool TEXT_IN_CLOSE(TEXT_IN *IN)
{
    bool OK = !TEXT_IN_FAILED(IN);
    if (!OS_CLOSE_IN(IN->F))
        OK = false;
    IN->F = NULL;
    return OK;
}

void TEXT_PUT(FILE *OUT, const void *P, size_t N)
{
    // A short write sets the stream's error flag, which TEXT_CLOSE checks.
    if (N > 0 && !ferror(OUT))
        (void)fwrite(P, 1, N, OUT);
}

void TEXT_PUT_LINE(FILE *OUT, const char *A, const char *B)
{
    // One write where the line fits LINE, as the job file's items and the
    // log's lines do: a stream without a buffer of its own gets it whole.
    char LINE[512];
    size_t NA = strlen(A), NB = strlen(B);
    if (NA + NB + 2 > sizeof LINE) {
        TEXT_PUT(OUT, A, NA);
        TEXT_PUT(OUT, B, NB);
        TEXT_PUT(OUT, "\r\n", 2);
        return;
    }
    memcpy(LINE, A, NA);
    memcpy(LINE + NA, B, NB);
    memcpy(LINE + NA + NB, "\r\n", 2);
    TEXT_PUT(OUT, LINE, NA + NB + 2);
}

bool TEXT_SYNC(FILE *OUT)
{
    return !ferror(OUT) && OS_SYNC(OUT);
}

bool TEXT_CLOSE(FILE *OUT)
{
    bool OK = fflush(OUT) == 0 && !ferror(OUT);
    if (fclose(OUT) != 0)
        OK = false;
    return OK;
}
