#include "search.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(ROLLOVER_PORTABLE)
#include <emmintrin.h>
#define VECTOR_SCAN 1
#endif

enum { SCAN_LF = 10, SCAN_CR = 13 };

const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    size_t AT = std::string_view((const char *)P, N).find(std::string_view((const char *)NAME, LEN));
    return AT == std::string_view::npos ? NULL : P + AT;
}

const unsigned char *NEXT_EVENT(const unsigned char *P, const unsigned char *E, const unsigned char *NAME, size_t LEN, EVENT *KIND,
                                bool *BARE)
{
    const unsigned char *Q = P;
#if defined(VECTOR_SCAN)
    // One pass, 16 bytes at a time; 32 plain bytes are passed at once. Where
    // the name's first byte stands with its last byte where the name would
    // end, a byte is never plain. Otherwise, in DOS text a byte is plain when
    // it is an LF exactly where the byte before it is a CR; once a bare LF has
    // been seen, when the byte before it is no CR. 16 bytes that are not
    // plain are looked at closer: a bare LF is noted, a CR before a byte that
    // is no LF is an event, and the name is compared where both its bytes stand.
    if (LEN > 0) {
        const __m128i CR = _mm_set1_epi8(SCAN_CR), LF = _mm_set1_epi8(SCAN_LF);
        const __m128i FIRST = _mm_set1_epi8((char)NAME[0]), LAST = _mm_set1_epi8((char)NAME[LEN - 1]);
        auto LOAD = [](const unsigned char *X) { return _mm_loadu_si128((const __m128i *)X); };
        auto HITS = [&](const unsigned char *X) {
            return _mm_and_si128(_mm_cmpeq_epi8(LOAD(X), FIRST), _mm_cmpeq_epi8(LOAD(X + LEN - 1), LAST));
        };
        auto CRLF_PLAIN = [&](const unsigned char *X) { // all bits set when plain
            return _mm_andnot_si128(HITS(X), _mm_cmpeq_epi8(_mm_cmpeq_epi8(LOAD(X), LF), _mm_cmpeq_epi8(LOAD(X - 1), CR)));
        };
        auto BARE_PLAIN = [&](const unsigned char *X) { // no bit set when plain
            return _mm_or_si128(HITS(X), _mm_cmpeq_epi8(LOAD(X - 1), CR));
        };
        bool BARE_SEEN = *BARE;
        for (;;) {
            if (!BARE_SEEN)
                while ((size_t)(E - Q) >= LEN + 31 && _mm_movemask_epi8(_mm_and_si128(CRLF_PLAIN(Q), CRLF_PLAIN(Q + 16))) == 0xFFFF)
                    Q += 32;
            else
                while ((size_t)(E - Q) >= LEN + 31 && !_mm_movemask_epi8(_mm_or_si128(BARE_PLAIN(Q), BARE_PLAIN(Q + 16))))
                    Q += 32;
            if ((size_t)(E - Q) < LEN + 15)
                break;
            unsigned LFS = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(Q), LF));
            unsigned CRS = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(Q - 1), CR)); // bit I: Q[I - 1]
            BARE_SEEN |= (LFS & ~CRS) != 0;
            for (unsigned ALL = (CRS & ~LFS) | (unsigned)_mm_movemask_epi8(HITS(Q)); ALL; ALL &= ALL - 1) {
                unsigned BIT = (unsigned)__builtin_ctz(ALL);
                *KIND = (CRS & ~LFS) >> BIT & 1 ? STRAY_CR : NAME_AT;
                if (*KIND == STRAY_CR || LEN < 3 || memcmp(Q + BIT + 1, NAME + 1, LEN - 2) == 0) {
                    *BARE = BARE_SEEN;
                    return Q + BIT;
                }
            }
            Q += 16;
        }
        *BARE = BARE_SEEN;
    }
#endif
    for (; Q < E; Q++) {
        *KIND = Q[-1] == SCAN_CR && *Q != SCAN_LF ? STRAY_CR : NOTHING;
        if (*KIND == NOTHING && (size_t)(E - Q) >= LEN && (LEN == 0 || (*Q == NAME[0] && memcmp(Q, NAME, LEN) == 0)))
            *KIND = NAME_AT;
        if (*KIND != NOTHING)
            return Q;
        *BARE |= *Q == SCAN_LF && Q[-1] != SCAN_CR;
    }
    *KIND = E > P && E[-1] == SCAN_CR ? STRAY_CR : NOTHING;
    return *KIND == NOTHING ? E : E - 1;
}
