// The note of an event that starts a new day: what the next event needs to
// finish it or to undo it when it was cut off, written before the run
// changes anything, so that healing never guesses from files that others may
// change.
#pragma once

#include "folder.h"

#include <cstddef>
#include <cstdint>

// The paths are absolute, or relative to the note's folder (see PLAN_HEAL).
struct NOTE {
    char DATA[OS_PATH_MAX]; // the list, a link followed: where the new list goes
    char NEW[OS_PATH_MAX];  // the new list
    char ROL[OS_PATH_MAX];  // the rollover file
    char KEPT[OS_PATH_MAX]; // the name the finished day's list is kept under, free when the note was written
    bool WAS_THERE;         // the rollover file before the run: there at all,
    unsigned char WAS[4];   // its first bytes,
    size_t WAS_N;           // how many (it held no more when fewer than 4)
    int32_t CURR;           // the day the event stores
};

// Room for a note: four paths and a few short lines.
enum { NOTE_MAX = 4 * OS_PATH_MAX + 256 };

// The note as DOS text into OUT; its length, or 0 when a path holds a line
// end (none may).
size_t NOTE_FORMAT(const NOTE *N, char OUT[NOTE_MAX]);

// Reads a note back. False unless it is whole: a note cut short by a crash
// was never acted on, since the run starts only once the note is on the disk.
bool NOTE_PARSE(const char *TEXT, size_t LEN, NOTE *N);

// True when TEXT, which NOTE_PARSE refuses, is a note cut short while it was
// written (a crash), rather than something else under the note's name.
bool NOTE_CUT_SHORT(const char *TEXT, size_t LEN);
