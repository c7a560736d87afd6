#include "list_rebuild.h"

#include "job_file.h"
#include "platform.h"
#include "search.h"

#include <cstdint>
#include <cstring>

// The data file as raw blocks in WRK. WRK[START, END) are the bytes not yet
// handled; BASE is the file offset that WRK[0] stands for, so that a line's
// offset can be found again.
struct SOURCE {
    FILE *F;
    unsigned char *WRK;
    size_t CAP;
    size_t START, END;
    int64_t BASE;
    bool DONE; // end of file or SUB reached: nothing more to read
};

// Reads raw bytes into WRK[AT, CAP), stopping at a SUB. The count, or -1 when
// the read fails.
static long READ_RAW(SOURCE *S, size_t AT)
{
    size_t WANT = S->CAP - AT;
    size_t GOT = fread(S->WRK + AT, 1, WANT, S->F);
    if (GOT < WANT) {
        if (ferror(S->F))
            return -1;
        S->DONE = true;
    }
    bool CUT;
    GOT = TEXT_CUT_SUB(S->WRK + AT, GOT, &CUT);
    if (CUT)
        S->DONE = true;
    return (long)GOT;
}

// Moves the unhandled bytes to the start of WRK and reads more after them.
static bool FILL(SOURCE *S)
{
    if (S->START > 0) {
        memmove(S->WRK, S->WRK + S->START, S->END - S->START);
        S->BASE += (int64_t)S->START;
        S->END -= S->START;
        S->START = 0;
    }
    long GOT = READ_RAW(S, S->END);
    if (GOT < 0)
        return false;
    S->END += (size_t)GOT;
    return true;
}

static bool HAS_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    return FIND_NAME(P, N, NAME, LEN) != NULL;
}

// Handles whole lines, P to E, E just after an LF.
static void COPY_LINES(unsigned char *P, unsigned char *E, const unsigned char *NAME, size_t LEN, TEXT_OUT *FOUT)
{
    if (TEXT_IS_DOS(P, (size_t)(E - P))) {
        // The name holds no CR or LF, so in DOS text it is found in the raw
        // bytes, and the runs of kept lines between the dropped ones go out
        // from where they stand, with one call.
        P_SPAN RUNS[64];
        int N = 0;
        unsigned char *HIT;
        while (P < E && (HIT = (unsigned char *)FIND_NAME(P, (size_t)(E - P), NAME, LEN)) != NULL) {
            unsigned char *LINE = HIT;
            while (LINE > P && LINE[-1] != TEXT_LF)
                LINE--;
            if (LINE > P)
                RUNS[N++] = {P, (size_t)(LINE - P)};
            if (N == 64) {
                TEXT_PUT_SPANS(FOUT, RUNS, N);
                N = 0;
            }
            P = (unsigned char *)memchr(HIT, TEXT_LF, (size_t)(E - HIT)) + 1;
        }
        if (P < E)
            RUNS[N++] = {P, (size_t)(E - P)};
        TEXT_PUT_SPANS(FOUT, RUNS, N);
        return;
    }
    // A stray CR or a bare LF: read each line as text, then judge it.
    while (P < E) {
        unsigned char *LF = (unsigned char *)memchr(P, TEXT_LF, (size_t)(E - P));
        size_t N = TEXT_STRIP_CR(P, (size_t)(LF - P));
        if (!HAS_NAME(P, N, NAME, LEN)) {
            TEXT_PUT_DOS(FOUT, P, N);
            TEXT_PUT_DOS(FOUT, "\r\n", 2);
        }
        P = LF + 1;
    }
}

// Writes again the line of RAW bytes at file offset AT (its LF included when
// it has one), each CR dropped, with a line end. Leaves the file just after it.
static COPY_RESULT COPY_LONG_LINE(SOURCE *S, int64_t AT, int64_t RAW, TEXT_OUT *FOUT)
{
    if (!P_SEEK(S->F, AT))
        return COPY_READ_FAILED;
    while (RAW > 0) {
        size_t WANT = RAW < (int64_t)S->CAP ? (size_t)RAW : S->CAP;
        if (fread(S->WRK, 1, WANT, S->F) != WANT)
            return COPY_READ_FAILED;
        RAW -= (int64_t)WANT;
        size_t N = TEXT_STRIP_CR(S->WRK, WANT);
        if (RAW == 0 && N > 0 && S->WRK[N - 1] == TEXT_LF)
            N--;
        TEXT_PUT_DOS(FOUT, S->WRK, N);
    }
    TEXT_PUT_DOS(FOUT, "\r\n", 2);
    return FOUT->ERR ? COPY_WRITE_FAILED : COPY_OK;
}

// WRK is full from its start and holds no LF: the line is longer than WRK.
// Looks for the name across refills, keeping the last LEN - 1 bytes of text
// each time, then either skips the rest of the line or copies it again from
// its start. Returns with S set to go on after the line.
static COPY_RESULT LONG_LINE(SOURCE *S, const unsigned char *NAME, size_t LEN, TEXT_OUT *FOUT)
{
    unsigned char *WRK = S->WRK;
    const int64_t AT = S->BASE;            // the line's offset in the file
    int64_t POS = S->BASE + (int64_t)S->END; // offset just after the bytes read
    size_t FROM = 0;                       // this round's raw bytes start here
    size_t TEXT = 0;                       // characters of the line, CRs dropped
    bool FOUND = false;
    unsigned char *LF;
    for (;;) {
        LF = (unsigned char *)memchr(WRK + FROM, TEXT_LF, S->END - FROM);
        size_t STOP = LF ? (size_t)(LF - WRK) : S->END;
        size_t N = TEXT_STRIP_CR(WRK + FROM, STOP - FROM);
        TEXT += N;
        N += FROM;
        if (HAS_NAME(WRK, N, NAME, LEN))
            FOUND = true;
        if (LF || FOUND || S->DONE)
            break;
        FROM = LEN - 1 < N ? LEN - 1 : N;
        memmove(WRK, WRK + N - FROM, FROM);
        long GOT = READ_RAW(S, FROM);
        if (GOT < 0)
            return COPY_READ_FAILED;
        S->END = FROM + (size_t)GOT;
        POS += GOT;
    }
    if (!FOUND) {
        // Kept: write it again from its start.
        int64_t RAW = LF ? POS - (int64_t)(S->END - (size_t)(LF - WRK)) + 1 - AT : POS - AT;
        if (!LF && TEXT == 0) {
            S->START = S->END = 0; // only CRs before the end: no line at all
            return COPY_OK;
        }
        COPY_RESULT R = COPY_LONG_LINE(S, AT, RAW, FOUT);
        S->START = S->END = 0;
        S->BASE = AT + RAW;
        S->DONE = !LF; // after an LF, what follows is read again
        return R;
    }
    // Dropped: skip to the LF.
    while (!LF && !S->DONE) {
        long GOT = READ_RAW(S, 0);
        if (GOT < 0)
            return COPY_READ_FAILED;
        S->END = (size_t)GOT;
        POS += GOT;
        LF = (unsigned char *)memchr(WRK, TEXT_LF, S->END);
    }
    S->START = LF ? (size_t)(LF - WRK) + 1 : S->END;
    S->BASE = POS - (int64_t)S->END;
    return COPY_OK;
}

COPY_RESULT LIST_COPY(FILE *FIN, TEXT_OUT *FOUT, const char *NAME, unsigned char *WRK, size_t CAP)
{
    const unsigned char *KEY = (const unsigned char *)NAME;
    const size_t LEN = strlen(NAME);
    SOURCE S = {FIN, WRK, CAP, 0, 0, 0, false};
    for (;;) {
        if (!S.DONE && !FILL(&S))
            return COPY_READ_FAILED;
        unsigned char *P = WRK + S.START, *E = WRK + S.END;
        unsigned char *LAST = E;
        while (LAST > P && LAST[-1] != TEXT_LF)
            LAST--;
        if (LAST > P) {
            COPY_LINES(P, LAST, KEY, LEN, FOUT);
            S.START = (size_t)(LAST - WRK);
        }
        if (FOUT->ERR)
            return COPY_WRITE_FAILED;
        if (S.DONE) {
            // A last line without a line end gets one.
            size_t N = TEXT_STRIP_CR(WRK + S.START, S.END - S.START);
            if (N > 0 && !HAS_NAME(WRK + S.START, N, KEY, LEN)) {
                TEXT_PUT_DOS(FOUT, WRK + S.START, N);
                TEXT_PUT_DOS(FOUT, "\r\n", 2);
            }
            return FOUT->ERR ? COPY_WRITE_FAILED : COPY_OK;
        }
        if (S.START == 0 && S.END == CAP) {
            COPY_RESULT R = LONG_LINE(&S, KEY, LEN, FOUT);
            if (R != COPY_OK)
                return R;
        }
    }
}

bool LIST_REBUILD(const char *NAME, const char *DATA, bool CARRY_OVER, TEXT_OUT *FERR)
{
    unsigned char WRK[WRK_SIZE];
    char OUT_BUF[64 * 1024]; // for the lines that go out one by one, and the entry
    TEXT_OUT FOUT;
    if (!TEXT_CREATE(&FOUT, FN_TMP)) {
        TEXT_PUT_LINE(FERR, "unable to open:", FN_TMP);
        return false;
    }
    setvbuf(FOUT.F, OUT_BUF, _IOFBF, sizeof OUT_BUF);
    COPY_RESULT R = COPY_OK;
    if (CARRY_OVER) {
        P_OPEN_RESULT HOW;
        FILE *FIN = P_OPEN_READ(FN_DATA, &HOW);
        if (FIN) {
            // WRK is the buffer: reads go straight into it.
            setvbuf(FIN, NULL, _IONBF, 0);
            R = LIST_COPY(FIN, &FOUT, NAME, WRK, sizeof WRK);
            if (!P_CLOSE_IN(FIN) && R == COPY_OK)
                R = COPY_READ_FAILED;
        } else if (HOW == P_MISSING) {
            TEXT_PUT_LINE(FERR, "Can't open: ", FN_DATA);
        } else {
            R = COPY_READ_FAILED;
        }
    }
    if (R == COPY_OK)
        TEXT_PUT_LINE(&FOUT, DATA);
    bool WRITTEN = TEXT_CLOSE(&FOUT);
    if (R == COPY_READ_FAILED) {
        TEXT_PUT_LINE(FERR, "unable to read:", FN_DATA);
        return false;
    }
    if (R == COPY_WRITE_FAILED || !WRITTEN) {
        TEXT_PUT_LINE(FERR, "unable to write:", FN_TMP);
        return false;
    }
    return true;
}
