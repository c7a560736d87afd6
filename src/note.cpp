#include "note.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Version 2 names the files beside the note by their names alone, so that a
// folder copied, moved or restored elsewhere heals its own files; version 3
// adds, after the end, the line of what the run made. Versions 1 (absolute
// paths) and 2 are still read.
static const char HEAD[] = "rollover-record note 3", HEAD_2[] = "rollover-record note 2", HEAD_1[] = "rollover-record note 1";

size_t NOTE_FORMAT(const NOTE *N, char OUT[NOTE_MAX])
{
    const char *PATHS[] = {N->DATA, N->NEW, N->ROL, N->KEPT};
    for (const char *P : PATHS)
        if (strpbrk(P, "\r\n"))
            return 0;
    char WAS[16] = "none";
    if (N->WAS_THERE) {
        char *AT = WAS;
        *AT++ = '=';
        for (size_t I = 0; I < N->WAS_N; I++)
            AT += snprintf(AT, 3, "%02x", N->WAS[I]);
        *AT = '\0';
    }
    int LEN = snprintf(OUT, NOTE_MAX, "%s\r\ndata %s\r\nnew %s\r\nstamp %s\r\nkeep %s\r\nbefore %s\r\ntoday %ld\r\nend\r\n", HEAD, N->DATA,
                       N->NEW, N->ROL, N->KEPT, WAS, (long)N->CURR);
    return LEN > 0 && LEN < NOTE_MAX ? (size_t)LEN : 0;
}

// The next line of TEXT[*AT, LEN) that starts with KEY and a blank, its value
// copied into OUT. False unless the line is there, whole and fits.
static bool FIELD(const char *TEXT, size_t LEN, size_t *AT, const char *KEY, char *OUT, size_t CAP)
{
    const char *LINE = TEXT + *AT;
    const char *END = (const char *)memchr(LINE, '\n', LEN - *AT);
    if (!END || END == LINE || END[-1] != '\r')
        return false;
    size_t K = strlen(KEY);
    size_t N = (size_t)(END - 1 - LINE);
    if (N < K || memcmp(LINE, KEY, K) != 0)
        return false;
    if (*KEY && (N == K || LINE[K] != ' '))
        return false;
    size_t SKIP = *KEY ? K + 1 : 0;
    if (N - SKIP >= CAP || memchr(LINE, '\0', N))
        return false;
    memcpy(OUT, LINE + SKIP, N - SKIP);
    OUT[N - SKIP] = '\0';
    *AT = (size_t)(END + 1 - TEXT);
    return true;
}

static int HEX(char C)
{
    return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

bool NOTE_PARSE(const char *TEXT, size_t LEN, NOTE *N)
{
    *N = {};
    size_t AT = 0;
    char LINE[64];
    if (!FIELD(TEXT, LEN, &AT, "", LINE, sizeof LINE) ||
        (strcmp(LINE, HEAD) != 0 && strcmp(LINE, HEAD_2) != 0 && strcmp(LINE, HEAD_1) != 0))
        return false;
    const bool TELLS_MADE = strcmp(LINE, HEAD) == 0;
    if (!FIELD(TEXT, LEN, &AT, "data", N->DATA, sizeof N->DATA) || !FIELD(TEXT, LEN, &AT, "new", N->NEW, sizeof N->NEW) ||
        !FIELD(TEXT, LEN, &AT, "stamp", N->ROL, sizeof N->ROL) || !FIELD(TEXT, LEN, &AT, "keep", N->KEPT, sizeof N->KEPT))
        return false;
    if (!*N->DATA || !*N->NEW || !*N->ROL || !*N->KEPT)
        return false;
    if (!FIELD(TEXT, LEN, &AT, "before", LINE, sizeof LINE))
        return false;
    if (strcmp(LINE, "none") != 0) {
        size_t DIGITS = strlen(LINE) - 1;
        if (LINE[0] != '=' || DIGITS % 2 != 0 || DIGITS > 8)
            return false;
        N->WAS_THERE = true;
        N->WAS_N = DIGITS / 2;
        for (size_t I = 0; I < N->WAS_N; I++) {
            int HI = HEX(LINE[1 + 2 * I]), LO = HEX(LINE[2 + 2 * I]);
            if (HI < 0 || LO < 0)
                return false;
            N->WAS[I] = (unsigned char)(HI * 16 + LO);
        }
    }
    if (!FIELD(TEXT, LEN, &AT, "today", LINE, sizeof LINE))
        return false;
    // long long: a 32-bit long would clamp a number out of range to one in it.
    char *END;
    errno = 0;
    long long V = strtoll(LINE, &END, 10);
    if (END == LINE || *END || errno == ERANGE || V < INT32_MIN || V > INT32_MAX)
        return false;
    N->CURR = (int32_t)V;
    if (!FIELD(TEXT, LEN, &AT, "", LINE, sizeof LINE) || strcmp(LINE, "end") != 0)
        return false;
    if (AT == LEN)
        return true;
    if (!TELLS_MADE)
        return false;
    const size_t REST = LEN - AT;
    char MADE[MADE_LINE_MAX];
    if (!FIELD(TEXT, LEN, &AT, "made", MADE, sizeof MADE))
        // Cut short while it was appended: the keep came only after its flush.
        return memcmp(TEXT + AT, "made ", REST < 5 ? REST : 5) == 0 && !memchr(TEXT + AT, '\n', REST);
    // Decimal numbers, the sum in hex, one blank between them.
    uint64_t *INTO[] = {&N->MADE_SIZE, &N->MADE_SUM, &N->MADE_ID.VOLUME, &N->MADE_ID.INDEX};
    const char *P = MADE;
    for (int I = 0; I < 4; I++) {
        if ((I > 0 && *P++ != ' ') || !((*P >= '0' && *P <= '9') || (I == 1 && HEX(*P) >= 0)))
            return false;
        char *END;
        errno = 0;
        unsigned long long V = strtoull(P, &END, I == 1 ? 16 : 10);
        if (errno == ERANGE)
            return false;
        *INTO[I] = V;
        P = END;
    }
    if (AT != LEN || *P)
        return false;
    N->MADE = true;
    return true;
}

size_t NOTE_FORMAT_MADE(const NOTE *N, char OUT[MADE_LINE_MAX])
{
    int LEN = snprintf(OUT, MADE_LINE_MAX, "made %" PRIu64 " %016" PRIx64 " %" PRIu64 " %" PRIu64 "\r\n", N->MADE_SIZE, N->MADE_SUM,
                       N->MADE_ID.VOLUME, N->MADE_ID.INDEX);
    return LEN > 0 && LEN < MADE_LINE_MAX ? (size_t)LEN : 0;
}

bool NOTE_CUT_SHORT(const char *TEXT, size_t LEN)
{
    // A prefix of its first line, or more of it without its last.
    static const char START[] = "rollover-record note ";
    const size_t N = sizeof START - 1;
    if (memcmp(TEXT, START, LEN < N ? LEN : N) != 0)
        return false;
    for (size_t AT = 0; AT + 7 <= LEN; AT++)
        if (memcmp(TEXT + AT, "\r\nend\r\n", 7) == 0)
            return false;
    return true;
}
