#include "dry_run.h"

#include "day_stamp.h"
#include "file_access.h"
#include "heal.h"
#include "job_file.h"
#include "stamp_owner.h"

#include <cstdio>

// The dry run's own failure: nothing was written but what stdout shows.
static int STDOUT_FAILED()
{
    SAY("can't write to stdout; %s", UNTOUCHED);
    return 1;
}

int DRY_RUN(const OPTIONS *O, const EVENT_FILES *E, const char *NAME)
{
    if (!CLAIM_STAMP(E, true))
        return 1;
    int32_t CURR = 0, PREV = 0;
    const bool CLOCK = TODAY_STAMP(&CURR);
    OS_EARLIER WAS;
    STAMP_READ STORED = READ_STAMP(E->ROL, &PREV, &WAS);
    // What healing would do first; undoing an earlier event puts its stamp
    // back, which this one then reads.
    const char *NOTES[] = {E->NOTE, E->OLD_NOTE};
    for (const char *PATH : NOTES) {
        static NOTE PENDING;
        OS_NODE KEPT;
        bool HAS_DATA = false;
        const HEALING H = PLAN_HEAL(PATH, E, &PENDING, &KEPT, &HAS_DATA, UNTOUCHED);
        if (H == HEAL_FAILED)
            return 1;
        if (!SAY_HEALING(PATH, H, &PENDING, HAS_DATA))
            return STDOUT_FAILED();
        if (H == HEAL_PUT_BACK || H == HEAL_NOT_ITS_NEW || H == HEAL_UNDO) {
            STORED = !PENDING.WAS_THERE || PENDING.WAS_N < 4 ? STAMP_NONE : STAMP_FOUND;
            PREV = STAMP_FROM_BYTES(PENDING.WAS);
        }
    }
    bool OK = true;
    for (int I = SCRIPT_RAN; I <= SCRIPT_PENDING; I++) {
        char MARK[OS_PATH_MAX];
        OS_NODE NODE;
        const bool FOUND = JOIN(MARK, E->DATA, SCRIPT_NOTES[I]) && THERE(MARK, &NODE, &OK);
        if (!OK) {
            SAY("can't look at the note %s of an earlier calling script: %s; %s", MARK, OS_WHY(), UNTOUCHED);
            return 1;
        }
        if (FOUND && printf("the note %s of an earlier calling script would be finished\n", MARK) < 0)
            return STDOUT_FAILED();
    }
    if (STORED == STAMP_READ_FAILED || !CLOCK) {
        SAY(CLOCK ? "can't read the rollover file %s: %s; %s" : "can't read the clock%.0s: %s; %s", E->ROL_AS_GIVEN, OS_WHY(), UNTOUCHED);
        return 1;
    }
    OS_NODE LIST;
    const bool HAS_LIST = THERE(E->DATA, &LIST, &OK) && LIST.KIND == OS_REGULAR;
    const bool ROLLOVER = STORED == STAMP_FOUND && CURR > PREV;
    char KEPT_NAME[OS_PATH_MAX] = "", A[32], B[32];
    if (!OK || (ROLLOVER && HAS_LIST && !FREE_KEPT_NAME(E->DATA, PREV, KEPT_NAME))) {
        SAY("can't look at the list %s or its kept names: %s; %s", E->DATA, OS_WHY(), UNTOUCHED);
        return 1;
    }
    if (STORED != STAMP_FOUND)
        OK = printf("the first event: %s holds no stamp, and today's %ld (%s) would be stored\n", E->ROL_AS_GIVEN, (long)CURR,
                    DAY_OF(CURR, A)) >= 0;
    else if (ROLLOVER)
        OK = printf("a new day: the stamp %ld (%s) would become %ld (%s)\n", (long)PREV, DAY_OF(PREV, A), (long)CURR, DAY_OF(CURR, B)) >= 0;
    else
        OK = printf("the same day: the stamp %ld (%s)%s\n", (long)PREV, DAY_OF(PREV, A),
                    PREV > CURR ? ", later than today's, which would not be stored" : "") >= 0;
    if (OK && ROLLOVER)
        OK = HAS_LIST ? printf("the list %s would be kept as %s and start afresh with the TEXT\n", E->DATA, KEPT_NAME) >= 0
                      : printf("there is no list %s to keep: it would start afresh with the TEXT\n", E->DATA) >= 0;
    else if (OK)
        OK = printf("the lines of %s that hold \"%s\" would go, and the TEXT would come last\n", E->DATA, NAME) >= 0;
    if (!OK)
        return STDOUT_FAILED();
    if (O->KEEP >= 0 && !PRUNE(E, O->KEEP, KEPT_NAME[0] ? KEPT_NAME : NULL, true))
        return 1;
    if (printf("nothing was changed (a dry run)\n") < 0 || fflush(stdout) != 0)
        return STDOUT_FAILED();
    return O->STATUS ? (ROLLOVER ? 98 : 99) : 0;
}
