#include "search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

enum { SCAN_LF = 10, SCAN_CR = 13 };

#if defined(__SSE2__) && !defined(ROLLOVER_PORTABLE)
#include <emmintrin.h>
#define VECTOR_SCAN 1

// The scan looks for the name where its first, second and last bytes stand
// (the last two are one for a name of two bytes, all three for one byte).
static inline size_t SECOND_AT(size_t LEN)
{
    return LEN > 2 ? 1 : LEN - 1;
}

static __m128i LOAD(const unsigned char *X)
{
    return _mm_loadu_si128((const __m128i *)X);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Where the processor has AVX2, the scan passes plain bytes 128 at a time
// with it; the rest stays SSE2, which every x86-64 has.
#include <immintrin.h>
#define WIDE_SCAN 1
#define WIDE __attribute__((target("avx2")))
// glibc's header is C (it spells _Bool), which g++ takes and clang++ doesn't.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

// Whether the processor's AVX2 may be used. The C library has read the
// processor's features before main, where it tells them (glibc 2.33 on);
// else the compiler's run-time library reads them again at start, which
// costs a process tens of microseconds in a virtual machine.
static bool AVX2_USABLE()
{
#if defined(CPU_FEATURE_ACTIVE)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return __builtin_cpu_supports("avx2");
#endif
}

WIDE static inline __m256i LOAD32(const unsigned char *X)
{
    return _mm256_loadu_si256((const __m256i *)X);
}

// NEXT_EVENT's CRLF_ODD below, or BARE_ODD when BARE, 32 bytes at a time;
// without NAMES, its CRLF_ENDS or AFTER_CR.
template <bool NAMES> WIDE static inline __m256i ODD32(const unsigned char *X, size_t LEN, const __m256i *WANT, bool BARE)
{
    __m256i AFTER_CR = _mm256_cmpeq_epi8(LOAD32(X - 1), WANT[3]);
    __m256i ENDS = BARE ? AFTER_CR : _mm256_xor_si256(_mm256_cmpeq_epi8(LOAD32(X), WANT[4]), AFTER_CR);
    if (!NAMES)
        return ENDS;
    __m256i HITS =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(LOAD32(X), WANT[0]), _mm256_cmpeq_epi8(LOAD32(X + SECOND_AT(LEN)), WANT[1])),
                         _mm256_cmpeq_epi8(LOAD32(X + LEN - 1), WANT[2]));
    return _mm256_or_si256(HITS, ENDS);
}

// Passes plain bytes from Q, 128 at a time, while LEN + 127 are left before
// LIMIT; returns where it stopped: the first 16 bytes that are not plain, or
// the rest. Without NAMES, the name is not looked for (LEN is 1).
template <bool NAMES>
WIDE static const unsigned char *PASS_WIDE(const unsigned char *Q, const unsigned char *LIMIT, const unsigned char *NAME, size_t LEN,
                                           bool BARE)
{
    const __m256i WANT[5] = {_mm256_set1_epi8((char)NAME[0]), _mm256_set1_epi8((char)NAME[SECOND_AT(LEN)]),
                             _mm256_set1_epi8((char)NAME[LEN - 1]), _mm256_set1_epi8(SCAN_CR), _mm256_set1_epi8(SCAN_LF)};
    for (; (size_t)(LIMIT - Q) >= LEN + 127; Q += 128) {
        __m256i A = ODD32<NAMES>(Q, LEN, WANT, BARE), B = ODD32<NAMES>(Q + 32, LEN, WANT, BARE);
        __m256i C = ODD32<NAMES>(Q + 64, LEN, WANT, BARE), D = ODD32<NAMES>(Q + 96, LEN, WANT, BARE);
        __m256i ANY = _mm256_or_si256(_mm256_or_si256(A, B), _mm256_or_si256(C, D));
        if (_mm256_testz_si256(ANY, ANY))
            continue;
        const __m256i ALL[4] = {A, B, C, D};
        for (int I = 0;; I++)
            if (unsigned BITS = (unsigned)_mm256_movemask_epi8(ALL[I]))
                return Q + 32 * I + ((unsigned)__builtin_ctz(BITS) & ~15u);
    }
    return Q;
}

// As COPY_ADDING_CR's SSE2 loop below, with one 32-byte load or store where
// that loop has two of 16; returns where it stopped in P, and sets *TO to
// the end of what it wrote.
WIDE static const unsigned char *COPY_WIDE(unsigned char **TO, const unsigned char *P, const unsigned char *E)
{
    const __m256i CR = _mm256_set1_epi8(SCAN_CR), LF = _mm256_set1_epi8(SCAN_LF);
    unsigned char *T = *TO;
    while (E - P >= 64) {
        __m256i X = LOAD32(P);
        uint64_t BARE = (unsigned)_mm256_movemask_epi8(_mm256_andnot_si256(_mm256_cmpeq_epi8(LOAD32(P - 1), CR), _mm256_cmpeq_epi8(X, LF)));
        _mm256_storeu_si256((__m256i *)T, X);
        unsigned BIT = (unsigned)__builtin_ctzll(BARE | (uint64_t)1 << 32);
        T[BIT] = SCAN_CR;
        _mm256_storeu_si256((__m256i *)(T + BIT + 1), LOAD32(P + BIT));
        unsigned ADDED = BARE != 0;
        for (BARE &= BARE - 1; BARE; BARE &= BARE - 1, ADDED++) {
            BIT = (unsigned)__builtin_ctzll(BARE);
            T[BIT + ADDED] = SCAN_CR;
            _mm256_storeu_si256((__m256i *)(T + BIT + ADDED + 1), LOAD32(P + BIT));
        }
        P += 32;
        T += 32 + ADDED;
    }
    *TO = T;
    return P;
}
#endif
#endif

// The start of NAME's greatest suffix in byte order (in the reverse order
// when REVERSED), and in *PERIOD the period of that suffix.
static size_t MAX_SUFFIX(const unsigned char *NAME, size_t LEN, bool REVERSED, size_t *PERIOD)
{
    size_t AT = SIZE_MAX, J = 0, K = 1, P = 1; // AT + 1 starts the suffix
    while (J + K < LEN) {
        unsigned char A = NAME[J + K], B = NAME[AT + K];
        if (REVERSED ? B < A : A < B) {
            J += K;
            K = 1;
            P = J - AT;
        } else if (A == B) {
            if (K != P) {
                K++;
            } else {
                J += P;
                K = 1;
            }
        } else {
            AT = J++;
            K = P = 1;
        }
    }
    *PERIOD = P;
    return AT + 1;
}

// The two-way search: the name cut where the greater of those two suffixes
// starts (a critical place); its right half compared left to right, and its
// left half right to left only once the right half has matched, so that it
// compares no more than about twice the bytes of P, whatever they are.
static const unsigned char *TWO_WAY(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    size_t PERIOD, PERIOD_REVERSED;
    size_t CUT = MAX_SUFFIX(NAME, LEN, false, &PERIOD), CUT_REVERSED = MAX_SUFFIX(NAME, LEN, true, &PERIOD_REVERSED);
    if (CUT_REVERSED >= CUT) {
        CUT = CUT_REVERSED;
        PERIOD = PERIOD_REVERSED;
    }
    // Where the left half recurs PERIOD bytes on, a match of the right half
    // that fails on the left shifts by the period, and the part of the name
    // that the shift keeps matched (MEMORY) is not compared again. Otherwise
    // such a shift passes the larger half.
    const bool PERIODIC = memcmp(NAME, NAME + PERIOD, CUT) == 0;
    if (!PERIODIC)
        PERIOD = std::max(CUT, LEN - CUT) + 1;
    size_t MEMORY = 0;
    for (size_t J = 0; J + LEN <= N;) {
        size_t I = std::max(CUT, MEMORY);
        while (I < LEN && NAME[I] == P[I + J])
            I++;
        if (I < LEN) {
            J += I - CUT + 1;
            MEMORY = 0;
            continue;
        }
        I = CUT;
        while (I > MEMORY && NAME[I - 1] == P[I - 1 + J])
            I--;
        if (I <= MEMORY)
            return P + J;
        J += PERIOD;
        MEMORY = PERIODIC ? LEN - PERIOD : 0;
    }
    return NULL;
}

const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    if (LEN == 0)
        return P;
    if (N < LEN)
        return NULL;
    // The name's first byte found with memchr and the rest compared is the
    // fastest on most text; on text that repeats the start of the name, where
    // the compares grow long, the two-way search takes over once they have
    // cost more than the bytes passed and a few compares more.
    const unsigned char *LAST = P + (N - LEN); // the last place the name can start
    size_t COMPARED = 0;
    for (const unsigned char *X = P; X <= LAST; X++) {
        X = (const unsigned char *)memchr(X, NAME[0], (size_t)(LAST - X) + 1);
        if (!X)
            return NULL;
        size_t K = 1;
        while (K < LEN && X[K] == NAME[K])
            K++;
        if (K == LEN)
            return X;
        COMPARED += K;
        if (COMPARED > (size_t)(X - P) + 64)
            return TWO_WAY(X + 1, (size_t)(P + N - X - 1), NAME, LEN);
    }
    return NULL;
}

// What NEXT_EVENT has learnt of the text ahead while it looked for the name:
// no name starts before SKIP, and LINE_END ends (an LF, or the end of the
// data) the last line whose end it looked up.
struct NAME_SCAN {
    const unsigned char *SKIP, *LINE_END;
};

// Whether the name starts at X, X + LEN being no further than E. Its first
// 16 bytes are compared, which decides most places; past them, a name holds
// no LF, so none starts where the line ends before the name would, and where
// the compare fails, the rest of the line is searched at once, so that text
// which repeats the name's start costs a long compare once a line, not at
// each byte.
static inline bool NAME_STARTS(const unsigned char *X, const unsigned char *E, const unsigned char *NAME, size_t LEN, NAME_SCAN *S)
{
    if (X < S->SKIP)
        return false;
    const size_t HEAD = std::min(LEN, (size_t)16);
    if (memcmp(X, NAME, HEAD) != 0)
        return false;
    if (LEN == HEAD)
        return true;
    if (X > S->LINE_END) {
        S->LINE_END = (const unsigned char *)memchr(X + HEAD, SCAN_LF, (size_t)(E - X - HEAD));
        if (!S->LINE_END)
            S->LINE_END = E;
    }
    if ((size_t)(S->LINE_END - X) < LEN) {
        S->SKIP = S->LINE_END;
        return false;
    }
    if (memcmp(X + HEAD, NAME + HEAD, LEN - HEAD) == 0)
        return true;
    const unsigned char *AT = FIND_NAME(X + 1, (size_t)(S->LINE_END - X - 1), NAME, LEN);
    S->SKIP = AT ? AT : S->LINE_END;
    return false;
}

const unsigned char *NEXT_EVENT(const unsigned char *P, const unsigned char *E, const unsigned char *NAME, size_t LEN, EVENT *KIND,
                                bool *BARE)
{
    const unsigned char *Q = P;
    NAME_SCAN S = {P, P - 1}; // P[-1] is an LF, the end of the line before
#if defined(VECTOR_SCAN)
    // One pass, 16 bytes at a time; 64 plain bytes are passed at once. Where
    // the name's first byte stands with its second and last bytes where the
    // name would have them, a byte is never plain. Otherwise, in DOS text a
    // byte is plain when it is an LF exactly where the byte before it is a
    // CR; once a bare LF has been seen, when the byte before it is no CR.
    // 16 bytes that are not plain are looked at closer: a bare LF is noted,
    // a CR before a byte that is no LF is an event, and the name is compared
    // where those bytes stand. Before SKIP, where no name starts, the name's
    // bytes are not looked for.
    if (LEN > 0) {
        const __m128i CR = _mm_set1_epi8(SCAN_CR), LF = _mm_set1_epi8(SCAN_LF);
        const __m128i FIRST = _mm_set1_epi8((char)NAME[0]), SECOND = _mm_set1_epi8((char)NAME[SECOND_AT(LEN)]);
        const __m128i LAST = _mm_set1_epi8((char)NAME[LEN - 1]);
        auto HITS = [&](const unsigned char *X) {
            return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(LOAD(X), FIRST), _mm_cmpeq_epi8(LOAD(X + SECOND_AT(LEN)), SECOND)),
                                 _mm_cmpeq_epi8(LOAD(X + LEN - 1), LAST));
        };
        auto CRLF_ENDS = [&](const unsigned char *X) { // no bit set when the line ends are plain
            return _mm_xor_si128(_mm_cmpeq_epi8(LOAD(X), LF), _mm_cmpeq_epi8(LOAD(X - 1), CR));
        };
        auto AFTER_CR = [&](const unsigned char *X) { return _mm_cmpeq_epi8(LOAD(X - 1), CR); };
        auto CRLF_ODD = [&](const unsigned char *X) { return _mm_or_si128(HITS(X), CRLF_ENDS(X)); }; // no bit set when plain
        auto BARE_ODD = [&](const unsigned char *X) { return _mm_or_si128(HITS(X), AFTER_CR(X)); };
        // Passes 64 plain bytes at a time while AHEAD + 64 are left before
        // LIMIT; stops at the first 16 of them that are not.
        auto PASS = [&](auto ODD, const unsigned char *LIMIT, size_t AHEAD) {
            while ((size_t)(LIMIT - Q) >= AHEAD + 64) {
                __m128i A = ODD(Q), B = ODD(Q + 16), C = ODD(Q + 32), D = ODD(Q + 48);
                if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(A, B), _mm_or_si128(C, D)))) {
                    Q += _mm_movemask_epi8(A) ? 0 : _mm_movemask_epi8(B) ? 16 : _mm_movemask_epi8(C) ? 32 : 48;
                    return;
                }
                Q += 64;
            }
            while ((size_t)(LIMIT - Q) >= AHEAD + 16 && !_mm_movemask_epi8(ODD(Q)))
                Q += 16;
        };
        // The places of 16 bytes from Q at or after the byte at AT.
        auto FROM = [&](const unsigned char *AT) { return AT <= Q ? 0xFFFFu : AT - Q >= 16 ? 0u : 0xFFFFu << (AT - Q) & 0xFFFFu; };
        bool BARE_SEEN = *BARE;
#if defined(WIDE_SCAN)
        const bool WIDE_ON = AVX2_USABLE();
#endif
        for (;;) {
            if (S.SKIP - Q >= 64) {
                // Before SKIP the text is one line's, without its LF: only a
                // CR there is an event.
#if defined(WIDE_SCAN)
                if (WIDE_ON)
                    Q = PASS_WIDE<false>(Q, S.SKIP, NAME, 1, true);
#endif
                PASS(AFTER_CR, S.SKIP, 0);
            } else {
#if defined(WIDE_SCAN)
                if (WIDE_ON)
                    Q = PASS_WIDE<true>(Q, E, NAME, LEN, BARE_SEEN);
#endif
                if (!BARE_SEEN)
                    PASS(CRLF_ODD, E, LEN - 1);
                else
                    PASS(BARE_ODD, E, LEN - 1);
            }
            if ((size_t)(E - Q) < LEN + 15)
                break;
            unsigned LFS = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(Q), LF));
            unsigned CRS = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(Q - 1), CR)); // bit I: Q[I - 1]
            BARE_SEEN |= (LFS & ~CRS) != 0;
            const unsigned STRAYS = CRS & ~LFS;
            unsigned ALL = STRAYS | ((unsigned)_mm_movemask_epi8(HITS(Q)) & FROM(S.SKIP));
            while (ALL) {
                unsigned BIT = (unsigned)__builtin_ctz(ALL);
                ALL &= ALL - 1;
                *KIND = STRAYS >> BIT & 1 ? STRAY_CR : NAME_AT;
                if (*KIND == STRAY_CR || NAME_STARTS(Q + BIT, E, NAME, LEN, &S)) {
                    *BARE = BARE_SEEN;
                    return Q + BIT;
                }
                ALL &= STRAYS | FROM(S.SKIP);
            }
            Q += 16;
        }
        *BARE = BARE_SEEN;
    }
#endif
    for (; Q < E; Q++) {
        *KIND = Q[-1] == SCAN_CR && *Q != SCAN_LF ? STRAY_CR : NOTHING;
        if (*KIND == NOTHING && (size_t)(E - Q) >= LEN && (LEN == 0 || (Q >= S.SKIP && *Q == NAME[0] && NAME_STARTS(Q, E, NAME, LEN, &S))))
            *KIND = NAME_AT;
        if (*KIND != NOTHING)
            return Q;
        *BARE |= *Q == SCAN_LF && Q[-1] != SCAN_CR;
    }
    *KIND = E > P && E[-1] == SCAN_CR ? STRAY_CR : NOTHING;
    return *KIND == NOTHING ? E : E - 1;
}

const unsigned char *LINE_START(const unsigned char *P, const unsigned char *AT)
{
#if defined(VECTOR_SCAN)
    const __m128i LF = _mm_set1_epi8(SCAN_LF);
    for (; AT - P >= 16; AT -= 16) {
        unsigned LFS = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(AT - 16), LF));
        if (LFS)
            return AT - 16 + (32 - __builtin_clz(LFS)); // just after the last
    }
#endif
    while (AT > P && AT[-1] != SCAN_LF)
        AT--;
    return AT;
}

unsigned char *COPY_ADDING_CR(unsigned char *TO, const unsigned char *P, const unsigned char *E)
{
#if defined(VECTOR_SCAN)
    // 32 bytes go out as they are; then, from the first bare LF among them
    // on, they go out again one place further, after a CR. Without one the
    // same stores run with the LF taken to be just past the 32, so that no
    // branch depends on where the lines end; what they put past the 32 bytes'
    // own output, the next 32 write over. Further bare LFs among the 32 go
    // the same way, one at a time. Each byte of P gives at least one of TO,
    // and 64 are left, so no store passes twice the bytes P to E.
#if defined(WIDE_SCAN)
    if (AVX2_USABLE())
        P = COPY_WIDE(&TO, P, E);
#endif
    const __m128i CR = _mm_set1_epi8(SCAN_CR), LF = _mm_set1_epi8(SCAN_LF);
    auto BARE_LFS = [&](const unsigned char *X) {
        return (uint64_t)((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(X), LF)) &
                          ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(LOAD(X - 1), CR)));
    };
    auto PUT32 = [](unsigned char *AT, const unsigned char *X) {
        _mm_storeu_si128((__m128i *)AT, LOAD(X));
        _mm_storeu_si128((__m128i *)(AT + 16), LOAD(X + 16));
    };
    while (E - P >= 64) {
        uint64_t BARE = BARE_LFS(P) | BARE_LFS(P + 16) << 16;
        PUT32(TO, P);
        unsigned BIT = (unsigned)__builtin_ctzll(BARE | (uint64_t)1 << 32);
        TO[BIT] = SCAN_CR;
        PUT32(TO + BIT + 1, P + BIT);
        unsigned ADDED = BARE != 0;
        for (BARE &= BARE - 1; BARE; BARE &= BARE - 1, ADDED++) {
            BIT = (unsigned)__builtin_ctzll(BARE);
            TO[BIT + ADDED] = SCAN_CR;
            PUT32(TO + BIT + ADDED + 1, P + BIT);
        }
        P += 32;
        TO += 32 + ADDED;
    }
#endif
    for (; P < E; P++) {
        if (*P == SCAN_LF && P[-1] != SCAN_CR)
            *TO++ = SCAN_CR;
        *TO++ = *P;
    }
    return TO;
}
