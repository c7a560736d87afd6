#include "search.h"

#include <cstdint>
#include <cstring>

#include "cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(HAVE_AVX2_PATH)

// As the loop below with SSE2, 64 places at a time. Returns where it
// stopped in *I when nothing was found there.
AVX2_FUNCTION static const unsigned char *FIND_AVX2(const unsigned char *P, size_t N, const unsigned char *NAME,
                                                                      size_t LEN, size_t *I)
{
    const __m256i VF = _mm256_set1_epi8((char)NAME[0]), VL = _mm256_set1_epi8((char)NAME[LEN - 1]);
    size_t K = 0;
    for (; K + LEN - 1 + 64 <= N; K += 64) {
        const unsigned char *Q = P + K;
        __m256i A0 = _mm256_loadu_si256((const __m256i *)Q);
        __m256i A1 = _mm256_loadu_si256((const __m256i *)(Q + 32));
        __m256i B0 = _mm256_loadu_si256((const __m256i *)(Q + LEN - 1));
        __m256i B1 = _mm256_loadu_si256((const __m256i *)(Q + LEN - 1 + 32));
        uint32_t M0 = (uint32_t)_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(A0, VF), _mm256_cmpeq_epi8(B0, VL)));
        uint32_t M1 = (uint32_t)_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(A1, VF), _mm256_cmpeq_epi8(B1, VL)));
        uint64_t MASK = M0 | ((uint64_t)M1 << 32);
        while (MASK) {
            unsigned BIT = (unsigned)__builtin_ctzll(MASK);
            if (memcmp(Q + BIT + 1, NAME + 1, LEN - 2) == 0)
                return Q + BIT;
            MASK &= MASK - 1;
        }
    }
    *I = K;
    return NULL;
}
#endif

const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    if (LEN == 0)
        return P;
    if (N < LEN)
        return NULL;
    if (LEN == 1)
        return (const unsigned char *)memchr(P, NAME[0], N);
    const unsigned char FIRST = NAME[0], LAST = NAME[LEN - 1];
    size_t I = 0;
#if defined(HAVE_AVX2_PATH)
    if (HAS_AVX2()) {
        const unsigned char *HIT = FIND_AVX2(P, N, NAME, LEN, &I);
        if (HIT)
            return HIT;
    }
#endif
#if defined(__SSE2__)
    // Test 16 places at once for the name's first and last byte; only places
    // where both match are compared in full.
    const __m128i VF = _mm_set1_epi8((char)FIRST), VL = _mm_set1_epi8((char)LAST);
    for (; I + LEN - 1 + 32 <= N; I += 32) {
        const unsigned char *Q = P + I;
        __m128i A0 = _mm_loadu_si128((const __m128i *)Q);
        __m128i A1 = _mm_loadu_si128((const __m128i *)(Q + 16));
        __m128i B0 = _mm_loadu_si128((const __m128i *)(Q + LEN - 1));
        __m128i B1 = _mm_loadu_si128((const __m128i *)(Q + LEN - 1 + 16));
        unsigned M0 = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(A0, VF), _mm_cmpeq_epi8(B0, VL)));
        unsigned M1 = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(A1, VF), _mm_cmpeq_epi8(B1, VL)));
        unsigned MASK = M0 | (M1 << 16);
        while (MASK) {
            unsigned BIT = (unsigned)__builtin_ctz(MASK);
            if (memcmp(Q + BIT + 1, NAME + 1, LEN - 2) == 0)
                return Q + BIT;
            MASK &= MASK - 1;
        }
    }
#endif
    while (I + LEN <= N) {
        const unsigned char *Q = (const unsigned char *)memchr(P + I, FIRST, N - LEN + 1 - I);
        if (!Q)
            return NULL;
        if (Q[LEN - 1] == LAST && memcmp(Q + 1, NAME + 1, LEN - 2) == 0)
            return Q;
        I = (size_t)(Q - P) + 1;
    }
    return NULL;
}
