// Whose day a rollover file keeps. A rollover file shared by two lists
// would start only one of them afresh each day: the first event of the day
// stores today's stamp, and the other list's events then find the day
// begun. So a hidden file beside the rollover file, .R.owner, names the list
// whose stamp it holds, and an event of another list is refused.
#pragma once

#include "event_steps.h"

// Makes the list of E the owner of its rollover file where none is named,
// or the one named is gone (DRY: only looks); false, said in one line, when
// another list that is there owns it, or the owner can't be told.
bool CLAIM_STAMP(const EVENT_FILES *E, bool DRY);
