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
    // Told once the run has ended with its new day, before the keep: what
    // the new list it wrote is, so that healing moves only that file (or a
    // copy of it, in a folder copied since) and tells a list moved over from
    // one edited by hand.
    bool MADE;
    OS_IDENTITY MADE_ID;
    uint64_t MADE_SIZE, MADE_SUM; // its bytes: how many, and CONTENT_SUM's sum
};

// Room for a note: four paths and a few short lines.
enum { NOTE_MAX = 4 * OS_PATH_MAX + 256 };

// The note as DOS text into OUT; its length, or 0 when a path holds a line
// end (none may).
size_t NOTE_FORMAT(const NOTE *N, char OUT[NOTE_MAX]);

// The line that tells what the run made (N's MADE_*), appended to the note
// once the run has ended; its length.
enum { MADE_LINE_MAX = 128 };
size_t NOTE_FORMAT_MADE(const NOTE *N, char OUT[MADE_LINE_MAX]);

// Reads a note back. False unless it is whole: a note cut short by a crash
// was never acted on, since the run starts only once the note is on the disk.
// The line of what the run made is read when it is there whole after the
// end (N->MADE); one cut short was written before the keep, which was then
// never made.
bool NOTE_PARSE(const char *TEXT, size_t LEN, NOTE *N);

// True when TEXT, which NOTE_PARSE refuses, is a note cut short while it was
// written (a crash), rather than something else under the note's name.
bool NOTE_CUT_SHORT(const char *TEXT, size_t LEN);
