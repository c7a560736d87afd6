#include "list_rebuild.h"

#include "search.h"

#include <algorithm>
#include <cstring>

// The new list on its way to OUT: gathered in BUF and handed over BLOCK bytes
// at a time, each at a multiple of BLOCK in the file. Every so many blocks
// the system is asked to start writing them to the disk, so that the flush
// at the end finds most of the list there already.
struct SINK {
    FILE *OUT;
    unsigned char *BUF; // room for 2 * BLOCK
    size_t BLOCK, N;    // N < BLOCK between the calls below
    unsigned SENT;      // blocks handed over
    bool FAILED;        // a write-back could not be started
};

// Blocks between two starts of the write-back: 8 MiB of the run's blocks.
enum { WRITEBACK_EVERY = 64 };

// Hands over the block at the start of BUF and moves what follows it down.
static void SINK_SEND(SINK *K)
{
    TEXT_PUT(K->OUT, K->BUF, K->BLOCK);
    K->N -= K->BLOCK;
    memmove(K->BUF, K->BUF + K->BLOCK, K->N);
    if (++K->SENT % WRITEBACK_EVERY == 0 && !ferror(K->OUT) && !OS_START_WRITEBACK(K->OUT))
        K->FAILED = true;
}

static void SINK_PUT(SINK *K, const void *P, size_t N)
{
    const unsigned char *FROM = (const unsigned char *)P;
    while (N > 0) {
        size_t TAKE = std::min(N, K->BLOCK - K->N);
        memcpy(K->BUF + K->N, FROM, TAKE);
        K->N += TAKE;
        FROM += TAKE;
        N -= TAKE;
        if (K->N == K->BLOCK)
            SINK_SEND(K);
    }
}

// What is left, at the end of the copy.
static void SINK_FINISH(SINK *K)
{
    TEXT_PUT(K->OUT, K->BUF, K->N);
    K->N = 0;
}

static void PUT_LINE_END(SINK *K)
{
    SINK_PUT(K, "\r\n", 2);
}

// Puts the kept lines P to E, which hold no stray CR. With BARE, some of
// them may end in a bare LF, which goes out as CR LF. P starts a line, so
// P[-1] is an LF.
static void PUT_KEPT(SINK *K, const unsigned char *P, const unsigned char *E, bool BARE)
{
    if (!BARE) {
        SINK_PUT(K, P, (size_t)(E - P));
        return;
    }
    // Converted straight into BUF: as many bytes as the block has room for,
    // which may give up to twice as many, and BUF holds two blocks.
    while (P < E) {
        size_t TAKE = std::min((size_t)(E - P), K->BLOCK - K->N);
        K->N = (size_t)(COPY_ADDING_CR(K->BUF + K->N, P, P + TAKE) - K->BUF);
        P += TAKE;
        while (K->N >= K->BLOCK)
            SINK_SEND(K);
    }
}

// Drops every CR from the N bytes at P, moving the rest down; the new length.
// Most text holds none, which memchr finds faster than std::remove would.
static size_t STRIP_CR(unsigned char *P, size_t N)
{
    unsigned char *CR = (unsigned char *)memchr(P, TEXT_CR, N);
    return CR ? (size_t)(std::remove(CR, P + N, (unsigned char)TEXT_CR) - P) : N;
}

// Puts the lines P to E that don't hold the name. E is just after an LF, or
// the end of the data.
static void COPY_LINES(unsigned char *P, unsigned char *E, const unsigned char *NAME, size_t LEN, SINK *OUT)
{
    unsigned char *KEEP = P; // the kept lines not yet put start here
    bool BARE = false;
    for (;;) {
        EVENT KIND;
        unsigned char *AT = (unsigned char *)NEXT_EVENT(KEEP, E, NAME, LEN, &KIND, &BARE);
        if (KIND == NOTHING)
            break;
        unsigned char *LINE = (unsigned char *)LINE_START(KEEP, AT);
        PUT_KEPT(OUT, KEEP, LINE, BARE);
        BARE = false;
        unsigned char *LF = (unsigned char *)memchr(AT, TEXT_LF, (size_t)(E - AT));
        unsigned char *STOP = LF ? LF : E;
        if (KIND == STRAY_CR) {
            // Read as text, CRs dropped, and judged again: a CR may split the
            // name. A last line without a line end gets one, unless it holds
            // nothing.
            size_t N = STRIP_CR(LINE, (size_t)(STOP - LINE));
            if (!FIND_NAME(LINE, N, NAME, LEN) && (N > 0 || LF)) {
                SINK_PUT(OUT, LINE, N);
                PUT_LINE_END(OUT);
            }
        }
        KEEP = STOP + (LF != NULL);
    }
    PUT_KEPT(OUT, KEEP, E, BARE);
    if (E > KEEP && E[-1] != TEXT_LF)
        PUT_LINE_END(OUT); // the last line of the data, without a line end
}

// The data file as raw blocks in WRK. WRK[START, END) are the bytes not yet
// handled; BASE is the file offset that WRK[0] stands for.
struct SOURCE {
    FILE *F;
    unsigned char *WRK;
    size_t CAP;
    size_t START, END;
    int64_t BASE;
    bool DONE; // the end of the file or a SUB reached: nothing more to read
};

// Reads raw bytes into WRK[END, CAP). False when the read fails.
static bool READ_MORE(SOURCE *S)
{
    size_t WANT = S->CAP - S->END;
    size_t GOT = fread(S->WRK + S->END, 1, WANT, S->F);
    S->END += GOT;
    if (GOT < WANT) {
        if (ferror(S->F))
            return false;
        S->DONE = true;
    }
    return true;
}

// Writes again the RAW bytes at file offset AT, each CR and a last LF
// dropped, with a line end. Leaves the file just after them.
static COPY_RESULT COPY_AGAIN(SOURCE *S, int64_t AT, int64_t RAW, SINK *OUT)
{
    if (!OS_SEEK(S->F, AT))
        return COPY_READ_FAILED;
    while (RAW > 0) {
        size_t WANT = RAW < (int64_t)S->CAP ? (size_t)RAW : S->CAP;
        if (fread(S->WRK, 1, WANT, S->F) != WANT)
            return COPY_READ_FAILED;
        RAW -= (int64_t)WANT;
        size_t N = STRIP_CR(S->WRK, WANT);
        if (RAW == 0 && N > 0 && S->WRK[N - 1] == TEXT_LF)
            N--;
        SINK_PUT(OUT, S->WRK, N);
    }
    PUT_LINE_END(OUT);
    return COPY_OK;
}

// WRK is full and holds no LF: the line is longer than WRK. It is read on,
// the name looked for with the last LEN - 1 characters of text carried over
// each time, then the line is skipped, or copied again from its start.
static COPY_RESULT LONG_LINE(SOURCE *S, const unsigned char *NAME, size_t LEN, SINK *OUT)
{
    unsigned char *WRK = S->WRK;
    const int64_t AT = S->BASE; // the line's offset in the file
    // Invariant: RAW raw bytes of the line are handled, TEXT characters are their text, WRK[0, FROM) its end.
    int64_t RAW = 0;
    size_t TEXT = 0, FROM = 0;
    bool FOUND = false;
    unsigned char *LF, *SUB;
    for (;;) {
        unsigned char *NEW = WRK + FROM;
        size_t GOT = S->END - FROM;
        SUB = (unsigned char *)memchr(NEW, TEXT_SUB, GOT);
        LF = (unsigned char *)memchr(NEW, TEXT_LF, (size_t)((SUB ? SUB : NEW + GOT) - NEW));
        size_t TAKE = LF ? (size_t)(LF - NEW) + 1 : SUB ? (size_t)(SUB - NEW) : GOT;
        RAW += (int64_t)TAKE;
        if (!FOUND) {
            size_t N = STRIP_CR(NEW, LF ? TAKE - 1 : TAKE);
            TEXT += N;
            FOUND = FIND_NAME(WRK, FROM + N, NAME, LEN) != NULL;
            FROM = FOUND ? 0 : LEN - 1 < FROM + N ? LEN - 1 : FROM + N;
            memmove(WRK, NEW + N - FROM, FROM);
        }
        if (LF || SUB || S->DONE)
            break;
        S->END = FROM;
        if (!READ_MORE(S))
            return COPY_READ_FAILED;
    }
    if (!LF)
        S->DONE = true; // a SUB or the end of the file ended the line, and the data
    if (FOUND && LF) {
        S->START = (size_t)(LF + 1 - WRK);
        S->BASE = AT + RAW - (int64_t)S->START;
        return COPY_OK;
    }
    S->START = S->END = 0;
    S->BASE = AT + RAW;
    if (FOUND || (!LF && TEXT == 0))
        return COPY_OK;
    COPY_RESULT R = COPY_AGAIN(S, AT, RAW, OUT);
    if (LF)
        S->DONE = false; // what follows the line is read again from the file
    return R;
}

COPY_RESULT LIST_COPY(FILE *FIN, FILE *OUT, const char *NAME, unsigned char *WRK, size_t CAP)
{
    const unsigned char *KEY = (const unsigned char *)NAME;
    const size_t LEN = strlen(NAME);
    // WRK[0] stays an LF, so that the byte before every line can be read.
    WRK[0] = TEXT_LF;
    SOURCE S = {FIN, WRK + 1, CAP, 0, 0, 0, false};
    WRK = S.WRK;
    static unsigned char BUF[2 * OUT_SIZE];
    SINK K = {OUT, BUF, std::min(CAP, (size_t)OUT_SIZE), 0, 0, false};
    for (;;) {
        if (S.START > 0) {
            memmove(WRK, WRK + S.START, S.END - S.START);
            S.BASE += (int64_t)S.START;
            S.END -= S.START;
            S.START = 0;
        }
        if (!S.DONE && !READ_MORE(&S))
            return COPY_READ_FAILED;
        // Whole lines go now; at the end of the data, the rest too.
        unsigned char *P = WRK, *E = WRK + S.END;
        unsigned char *SUB = (unsigned char *)memchr(P, TEXT_SUB, S.END);
        if (SUB) {
            E = SUB;
            S.DONE = true;
        }
        while (!S.DONE && E > P && E[-1] != TEXT_LF)
            E--;
        COPY_LINES(P, E, KEY, LEN, &K);
        if (S.DONE)
            break;
        S.START = (size_t)(E - WRK);
        if (S.START == 0 && S.END == S.CAP) {
            COPY_RESULT R = LONG_LINE(&S, KEY, LEN, &K);
            if (R != COPY_OK)
                return R;
            if (S.DONE && S.START == S.END)
                break;
        }
        if (ferror(OUT) || K.FAILED)
            return COPY_WRITE_FAILED;
    }
    SINK_FINISH(&K);
    return ferror(OUT) || K.FAILED ? COPY_WRITE_FAILED : COPY_OK;
}

bool LIST_REBUILD(FILE *FOUT, const char *DATA_FILE, const char *NEW_LIST, const char *NAME, const char *DATA, bool CARRY_OVER, FILE *FERR,
                  SEEN *SEEN, bool FLUSH_FOLDER)
{
    // Static, not on the stack: the run needs no more than a few KiB of it.
    static unsigned char WRK[1 + WRK_SIZE];
    if (!FOUT || !OS_EMPTY(FOUT)) {
        if (FOUT)
            (void)TEXT_CLOSE(FOUT); // nothing was written to it
        TEXT_PUT_LINE(FERR, "unable to open:", NEW_LIST);
        return false;
    }
    // The copy gathers its blocks itself: each goes out in one write, as
    // does the entry text.
    (void)setvbuf(FOUT, NULL, _IONBF, 0);
    COPY_RESULT R = COPY_OK;
    if (CARRY_OVER) {
        TEXT_IN FIN;
        OS_IDENTITY ID;
        switch (TEXT_IN_OPEN(&FIN, DATA_FILE, &ID)) {
        case OS_OPENED:
            if (!SEEN_ADD(SEEN, &ID, false)) {
                // The data file is the log or the new list: nothing to read.
                (void)TEXT_IN_CLOSE(&FIN);
                (void)TEXT_CLOSE(FOUT); // a list that is not to be used
                TEXT_PUT_LINE(FERR, "Same file: ", DATA_FILE);
                return false;
            }
            // WRK is the buffer: reads go straight into it.
            (void)setvbuf(FIN.F, NULL, _IONBF, 0);
            R = LIST_COPY(FIN.F, FOUT, NAME, WRK, WRK_SIZE);
            if (!TEXT_IN_CLOSE(&FIN) && R == COPY_OK)
                R = COPY_READ_FAILED;
            break;
        case OS_MISSING:
            TEXT_PUT_LINE(FERR, "Can't open: ", DATA_FILE);
            break;
        case OS_FAILED:
            R = COPY_READ_FAILED;
            break;
        }
    }
    bool SYNCED = true;
    if (R == COPY_OK) {
        TEXT_PUT_LINE(FOUT, DATA);
        SYNCED = TEXT_SYNC(FOUT); // on the disk before the stamp can change
    }
    // Its name too: a new list made by this run lasts once its folder does.
    bool WRITTEN = TEXT_CLOSE(FOUT) && SYNCED && (R != COPY_OK || !FLUSH_FOLDER || OS_SYNC_FOLDER(NEW_LIST));
    if (R == COPY_READ_FAILED) {
        TEXT_PUT_LINE(FERR, "unable to read:", DATA_FILE);
        return false;
    }
    if (R == COPY_WRITE_FAILED || !WRITTEN) {
        TEXT_PUT_LINE(FERR, "unable to write:", NEW_LIST);
        return false;
    }
    return true;
}
