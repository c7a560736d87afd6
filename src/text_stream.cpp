#include "text_stream.h"

#include "platform.h"

#include <cstdint>
#include <cstring>

#include "cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void TEXT_PUT_SPANS(TEXT_OUT *OUT, const P_SPAN *SPANS, int N)
{
    if (N > 0 && !OUT->ERR && !P_WRITE_SPANS(OUT->F, SPANS, N))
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

size_t TEXT_CUT_SUB(const unsigned char *P, size_t N, bool *CUT)
{
    const void *SUB = memchr(P, TEXT_SUB, N);
    *CUT = SUB != NULL;
    return SUB ? (size_t)((const unsigned char *)SUB - P) : N;
}

size_t TEXT_STRIP_CR(unsigned char *P, size_t N)
{
    unsigned char *END = P + N;
    unsigned char *TO = (unsigned char *)memchr(P, TEXT_CR, N);
    if (!TO)
        return N;
    unsigned char *FROM = TO + 1;
    while (FROM < END) {
        unsigned char *CR = (unsigned char *)memchr(FROM, TEXT_CR, (size_t)(END - FROM));
        unsigned char *STOP = CR ? CR : END;
        memmove(TO, FROM, (size_t)(STOP - FROM));
        TO += STOP - FROM;
        FROM = STOP + 1;
    }
    return (size_t)(TO - P);
}

#if defined(HAVE_AVX2_PATH)

// The 64-byte blocks of TEXT_IS_DOS with AVX2. Leaves in *I and *CARRY where
// it stopped; false when a block is not DOS text.
AVX2_FUNCTION static bool IS_DOS_AVX2(const unsigned char *P, size_t N, size_t *I, uint64_t *CARRY)
{
    const __m256i CR = _mm256_set1_epi8(TEXT_CR), LF = _mm256_set1_epi8(TEXT_LF);
    uint64_t C = 0;
    size_t K = 0;
    for (; K + 64 <= N; K += 64) {
        __m256i V0 = _mm256_loadu_si256((const __m256i *)(P + K));
        __m256i V1 = _mm256_loadu_si256((const __m256i *)(P + K + 32));
        uint64_t CRS = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(V0, CR)) |
                       ((uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(V1, CR)) << 32);
        uint64_t LFS = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(V0, LF)) |
                       ((uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(V1, LF)) << 32);
        if (LFS != ((CRS << 1) | C))
            return false;
        C = CRS >> 63;
    }
    *I = K;
    *CARRY = C;
    return true;
}
#endif

bool TEXT_IS_DOS(const unsigned char *P, size_t N)
{
    // Bit i of a mask stands for byte i. The text is DOS text exactly when the
    // LF mask equals the CR mask moved up by one byte.
    uint64_t CARRY = 0; // 1 when the byte before the current block is a CR
    size_t I = 0;
#if defined(HAVE_AVX2_PATH)
    if (HAS_AVX2() && !IS_DOS_AVX2(P, N, &I, &CARRY))
        return false;
#endif
#if defined(__SSE2__)
    const __m128i CR = _mm_set1_epi8(TEXT_CR), LF = _mm_set1_epi8(TEXT_LF);
    for (; I + 64 <= N; I += 64) {
        uint64_t CRS = 0, LFS = 0;
        for (int K = 0; K < 4; K++) {
            __m128i V = _mm_loadu_si128((const __m128i *)(P + I + 16 * K));
            CRS |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(V, CR)) << (16 * K);
            LFS |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(V, LF)) << (16 * K);
        }
        if (LFS != ((CRS << 1) | CARRY))
            return false;
        CARRY = CRS >> 63;
    }
#endif
    for (; I < N; I++) {
        if ((P[I] == TEXT_LF) != (CARRY != 0))
            return false;
        CARRY = P[I] == TEXT_CR;
    }
    return CARRY == 0;
}
