// Healing: an earlier event that was cut off is finished or undone from its
// note, and the notes of the old calling scripts are finished.
#pragma once

#include "event_steps.h"
#include "note.h"

// What healing does with a note: there is none; it was cut short, and never
// acted on; the run ended with its new day, and its new list is moved over
// the list (MOVE), or so once the list, edited by hand meanwhile, is kept
// under a kept name of its own (KEEP_EDIT), was moved already (DONE), or is
// gone, so the day is put back (PUT_BACK), or put back so since the file at
// the new list's name is not the one the run wrote (NOT_ITS_NEW); or the run
// may not have ended, and is undone (UNDO).
enum HEALING { HEAL_NONE, HEAL_CUT_SHORT, HEAL_MOVE, HEAL_KEEP_EDIT, HEAL_DONE, HEAL_PUT_BACK, HEAL_NOT_ITS_NEW, HEAL_UNDO, HEAL_FAILED };

// Reads the note at PATH into *N, its paths made whole, and tells what
// healing does with it; from HEAL_MOVE on, *KEPT is what the kept name holds
// and *HAS_DATA tells whether a list is there. HEAL_FAILED (said, with AFTER)
// when it can't be told, and when the note is not one to act on: not a plain
// file, too long, not a note, or one that names other files than E's.
HEALING PLAN_HEAL(const char *PATH, const EVENT_FILES *E, NOTE *N, OS_NODE *KEPT, bool *HAS_DATA, const char *AFTER);

// True when the last listing of E's folders showed none of the notes that
// HEAL_ALL reads: healing then looks at nothing and changes nothing.
bool NOTHING_TO_HEAL(const EVENT_FILES *E);

// Heals whatever earlier events left: the note, that of earlier versions, the
// notes of the old calling scripts. WAIT bounds a move's wait for a list held
// open; AFTER says what a failure leaves.
bool HEAL_ALL(const EVENT_FILES *E, long WAIT, const char *AFTER);

// What healing would do with the note at PATH, as PLAN_HEAL told it (H, N,
// HAS_DATA), on stdout, for --dry-run. False when stdout can't be written.
bool SAY_HEALING(const char *PATH, HEALING H, const NOTE *N, bool HAS_DATA);
