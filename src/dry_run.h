// --dry-run: what the event would do, on stdout, with nothing changed.
#pragma once

#include "event_steps.h"
#include "record_options.h"

// No lock taken or made, nothing healed; NAME is the entry's. The status is
// the event's (0, or 98 and 99 with --status), 1 when it can't be told.
int DRY_RUN(const OPTIONS *O, const EVENT_FILES *E, const char *NAME);
