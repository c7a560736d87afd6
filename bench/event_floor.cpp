// What an event's files need of the disk, and nothing else: the writes,
// names and flushes of one event of record_bench.py's job, in the event's
// order, as a process of its own, with none of the checks, locks or log
// lines. record_bench.py times it beside the event: the event's cost above
// it is the recorder's own work.
//
//     event_floor same|new      in the job's folder (list.txt, rollover.dat)
//
// Same day: the list copied into a new list made now with the entry after
// it, the new list flushed, the log written, the new list moved over the
// list and the folder flushed. New day: the note made, flushed and given its
// second name; the new list (the entry alone) made and flushed, the folder
// flushed; the stamp written and flushed; the log; the finished list kept
// by a link, the folder flushed; the move and its flush; the note's two
// names removed. Any failed call ends it with status 1.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

static bool FLUSH_FOLDER()
{
    int FD = open(".", O_RDONLY | O_DIRECTORY);
    return FD >= 0 && fsync(FD) == 0 && close(FD) == 0;
}

static bool WRITE_NEW(const char *PATH, const char *BYTES, size_t N)
{
    int FD = open(PATH, O_WRONLY | O_CREAT | O_EXCL, 0666);
    return FD >= 0 && write(FD, BYTES, N) == (ssize_t)N && fsync(FD) == 0 && close(FD) == 0;
}

int main(int argc, char **argv)
{
    static const char ENTRY[] = "alice: back at 14:00\r\n";
    static char LIST[65536], NOTE[136]; // the size of the recorder's note
    memset(NOTE, 'n', sizeof NOTE);
    const bool NEW_DAY = argc > 1 && strcmp(argv[1], "new") == 0;
    size_t N = 0;
    if (!NEW_DAY) {
        int IN = open("list.txt", O_RDONLY);
        ssize_t GOT = IN >= 0 ? read(IN, LIST, sizeof LIST - sizeof ENTRY) : -1;
        if (GOT < 0 || close(IN) != 0)
            return 1;
        N = (size_t)GOT;
    }
    memcpy(LIST + N, ENTRY, sizeof ENTRY - 1);
    N += sizeof ENTRY - 1;
    if (NEW_DAY && (!WRITE_NEW(".list.txt.note", NOTE, sizeof NOTE) || link(".list.txt.note", ".list.new.note") != 0))
        return 1;
    int LOG = open("rollover.log", O_WRONLY | O_CREAT, 0666);
    if (LOG < 0 || ftruncate(LOG, 0) != 0 || !WRITE_NEW("list.new", LIST, N))
        return 1;
    if (NEW_DAY) {
        int ROL = open("rollover.dat", O_WRONLY);
        if (!FLUSH_FOLDER() || ROL < 0 || write(ROL, "\x97\xed\x01\x00", 4) != 4 || fsync(ROL) != 0 || close(ROL) != 0)
            return 1;
    }
    if (write(LOG, "alice\r\nCurrent:  126359\r\nPrevious: 126358\r\nDate Rollover\r\n", 58) != 58 || close(LOG) != 0)
        return 1;
    if (NEW_DAY) {
        char KEPT[64];
        struct timespec T;
        clock_gettime(CLOCK_REALTIME, &T);
        snprintf(KEPT, sizeof KEPT, "list.txt.%lld.%09ld", (long long)T.tv_sec, T.tv_nsec);
        if (link("list.txt", KEPT) != 0 || !FLUSH_FOLDER())
            return 1;
    }
    if (rename("list.new", "list.txt") != 0 || !FLUSH_FOLDER())
        return 1;
    return NEW_DAY && (unlink(".list.new.note") != 0 || unlink(".list.txt.note") != 0) ? 1 : 0;
}
