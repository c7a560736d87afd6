// The cases of the list rebuild: which lines are kept, byte for byte, and
// what happens when the data file or the new-list file fails.
#include "harness.h"
#include "list_model.h"
#include "list_rebuild.h"

#include <gtest/gtest.h>

namespace {

// The text holds both "alice" and "back", names that cases below filter by, so an entry run
// through the filter itself would go missing from the new list.
const std::string ENTRY = "alice: back at 14:00";

// Builds the log of a same-day run under the name alice: PREVIOUS(0) stands for a stored stamp
// equal to today's. Rollover cases spell their log out with PREVIOUS(-1) instead.
std::string LOG(const std::vector<std::string> &MORE)
{
    std::vector<std::string> L = {"alice", CURRENT(), PREVIOUS(0)};
    L.insert(L.end(), MORE.begin(), MORE.end());
    return DOS(L);
}

// A same-day run of entry name NAME over DATA: the new list holds KEPT,
// then the entry.
CASE SAME_DAY(const std::string &WHAT, const std::string &NAME, const std::string &DATA, const std::string &KEPT)
{
    // Today's stamp in rol.dat makes this a run without a rollover, which ends with 99 and reads
    // the data file. KEPT must carry its own line ends, as the entry is joined straight on to it.
    return {WHAT,
            {{"job.txt", JOB(NAME, ENTRY)}, {"data.txt", DATA}, {"rol.dat", STAMP(DAY.CURR)}},
            99,
            {{"log.txt", DOS({NAME, CURRENT(), PREVIOUS(0), "No Date Rollover"})}, {"new.txt", KEPT + DOS({ENTRY})}},
            DAY.CLOCK};
}

} // namespace

TEST(ListRebuild, LinesHoldingTheNameAreDropped)
{
    // Built by count, since a "\0" literal turned into a string would end at once and be empty.
    const std::string NUL(1, '\0');
    // A line is matched after its CRs are gone: "al\rice out" becomes "alice out" and is dropped.
    // At a SUB, "ca" is still kept as a line, while "rol" and dave are not. An empty name is found
    // in every line, even an empty one, so only the entry remains.
    RUN_ALL({
        SAME_DAY("name in the second of three lines", "alice", DOS({"bob", "alice out", "carol"}), DOS({"bob", "carol"})),
        SAME_DAY("name at a line's start, middle and end", "alice", DOS({"alice x", "x alice x", "x alice", "alic e", "kept"}),
                 DOS({"alic e", "kept"})),
        SAME_DAY("another case is another name", "alice", DOS({"Alice", "ALICE", "alicE"}), DOS({"Alice", "ALICE", "alicE"})),
        SAME_DAY("bare LF lines come out CR LF", "alice", "bob\nalice\ncarol\n", DOS({"bob", "carol"})),
        SAME_DAY("mixed line ends", "alice", "bob\r\nalice\ncarol\ndave\r\n", DOS({"bob", "carol", "dave"})),
        SAME_DAY("a CR inside a line is dropped", "alice", "bo\rb\r\ncarol\r\r\n", DOS({"bob", "carol"})),
        SAME_DAY("a CR inside the name's bytes still matches", "alice", "al\rice out\r\nbob\r\n", DOS({"bob"})),
        SAME_DAY("a SUB ends the data file", "alice", "bob\r\nca\x1arol\r\ndave\r\n", DOS({"bob", "ca"})),
        SAME_DAY("a NUL in a line is kept", "alice", DOS({"b" + NUL + "ob", "x" + NUL + "alice"}), DOS({"b" + NUL + "ob"})),
        SAME_DAY("a byte-order mark in the data file is kept", "alice",
                 "\xEF\xBB\xBF"
                 "bob\r\nalice\r\n",
                 DOS({"\xEF\xBB\xBF"
                      "bob"})),
        SAME_DAY("the last line gets a line end", "alice", "bob\r\ncarol", DOS({"bob", "carol"})),
        SAME_DAY("a last line holding the name", "alice", "bob\r\nalice", DOS({"bob"})),
        SAME_DAY("empty lines are kept", "alice", "\r\n\r\nbob\r\n", DOS({"", "", "bob"})),
        SAME_DAY("an empty data file", "alice", "", ""),
        SAME_DAY("an empty name drops every line", "", DOS({"bob", "", "carol"}), ""),
        SAME_DAY("the entry text is added though it holds the name", "back", DOS({"bob back", "carol"}), DOS({"carol"})),
    });
}

TEST(ListRebuild, AnEarlierNewListIsWrittenOver)
{
    CASE C = SAME_DAY("an earlier new list longer than this one", "alice", DOS({"bob", "alice out"}), DOS({"bob"}));
    // Twenty lines of 21 bytes make 420, against 27 for the new list ("bob" and the entry with
    // their line ends). Without truncation the old tail would show behind the entry.
    C.BEFORE["new.txt"] = DOS(std::vector<std::string>(20, "an earlier new list"));
    RUN_CASE(C);
}

TEST(ListRebuild, LinesOfAnyLength)
{
    // A line of several of the run's buffers (WRK_SIZE) is judged whole, and
    // so is one that ends the file without a line end. Lines around the
    // buffer's size and the data file cut around one are the unit test's
    // (ListCopy.LinesAroundTheBufferSize, ListCopy.DataCutAtEveryLengthAroundALongLine).
    const std::string NAME = "alice";
    // Gives a line of TEXT dots plus CR LF, with the name laid over the dots from offset AT; a
    // negative AT leaves it out. AT plus the name's length must stay within TEXT, or the line
    // grows.
    auto LINE = [&](size_t TEXT, long AT) {
        std::string S(TEXT, '.');
        if (AT >= 0)
            S.replace((size_t)AT, NAME.size(), NAME);
        return S + "\r\n";
    };
    const size_t B = WRK_SIZE;
    // With the name at B - 2, "al" takes offsets B - 2 and B - 1 and "ice" starts at B. The short
    // "z" line behind it shows that dropping a long line stops at its end.
    struct {
        const char *WHAT;
        std::string DATA;
    } CASES[] = {
        {"several buffers, name across a refill", LINE(3 * B, (long)(B - 2)) + "z\r\n"},
        {"several buffers, no line end", "a\r\n" + std::string(3 * B, '.')},
    };
    std::vector<CASE> RUNS;
    // The expected lines come from the model's KEPT_LINES, which also has to supply the line end
    // that the second case lacks.
    for (const auto &C : CASES)
        RUNS.push_back(SAME_DAY(C.WHAT, NAME, C.DATA, KEPT_LINES(C.DATA, NAME)));
    RUN_ALL(RUNS);
}

TEST(ListRebuild, RolloverStartsAfreshWithoutReading)
{
    // One less than today's stamp is enough for a rollover: 95060 gives 95059. On a 1 January,
    // 96000 would give 95999, which is no real day but still lower.
    FILES F = {{"job.txt", JOB("alice", ENTRY)}, {"rol.dat", STAMP(DAY.CURR - 1)}};
    CASE DENIED = {"data file unreadable, and not read", F, 98, {}, DAY.CLOCK};
    DENIED.BEFORE["data.txt"] = DOS({"bob"});
    // Mode 0 makes a read show: on the same day such a file ends the run with 1 and "unable to
    // read:".
    DENIED.MODES["data.txt"] = 0;
    DENIED.AFTER = {
        {"log.txt", DOS({"alice", CURRENT(), PREVIOUS(-1), "Date Rollover"})}, {"new.txt", DOS({ENTRY})}, {"rol.dat", STAMP(DAY.CURR)}};
    // Copied once AFTER is filled in, so both cases expect the same log, list and stamp.
    CASE MISSING = DENIED;
    MISSING.WHAT = "data file missing: no \"Can't open\" on a rollover";
    MISSING.BEFORE.erase("data.txt");
    MISSING.MODES.clear();
    RUN_ALL({DENIED, MISSING});
}

// On a same-day run a missing data file counts as an empty list: it is logged, yet the status
// stays 99.
TEST(ListRebuild, MissingDataFileStartsTheList)
{
    RUN_ALL({
        {"same day, no data file",
         {{"job.txt", JOB("alice", ENTRY)}, {"rol.dat", STAMP(DAY.CURR)}},
         99,
         {{"log.txt", LOG({"Can't open: data.txt", "No Date Rollover"})}, {"new.txt", DOS({ENTRY})}},
         DAY.CLOCK},
        // A plain file where a folder should be: nothing can be there either.
        {"data path through a plain file",
         {{"job.txt", JOB("alice", ENTRY, "f.txt/data.txt")}, {"f.txt", DOS({"bob"})}, {"rol.dat", STAMP(DAY.CURR)}},
         99,
         {{"log.txt", LOG({"Can't open: f.txt/data.txt", "No Date Rollover"})}, {"new.txt", DOS({ENTRY})}},
         DAY.CLOCK},
    });
}

// A data file that exists but can't be read must not pass for an empty one. The calling job moves
// the new list over the data file after a 99, which would lose the old lines; hence status 1.
TEST(ListRebuild, DataFileThatFailsIsAnError)
{
    FILES F = {{"rol.dat", STAMP(DAY.CURR)}, {"sub/", ""}};
    auto WITH = [&](const char *WHAT, const std::string &FN_DATA) {
        CASE C = {WHAT, F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, FN_DATA)};
        C.AFTER = {{"log.txt", LOG({"unable to read:" + FN_DATA})}}; // the new list it made removed
        return C;
    };
    CASE DENIED = WITH("data file without read permission", "data.txt");
    DENIED.BEFORE["data.txt"] = DOS({"bob"});
    DENIED.MODES["data.txt"] = 0;
    CASE IN_DENIED = WITH("data file in a folder that can't be searched", "sub/data.txt");
    IN_DENIED.BEFORE["sub/data.txt"] = DOS({"bob"});
    // Without the search bit, looking up a path inside the folder fails with a permission error,
    // not as a missing file.
    IN_DENIED.MODES["sub"] = 0600;
    RUN_ALL({DENIED, IN_DENIED, WITH("data file is a folder", "sub")});
}

TEST(ListRebuild, NewListThatCantBeWrittenIsAnError)
{
    FILES F = {{"rol.dat", STAMP(DAY.CURR - 1)}, {"data.txt", DOS({"bob"})}, {"ro/", ""}, {"sub/", ""}};
    // FAILURE is the log's wording up to the path: "unable to open:" where the file can't be
    // created, "unable to write:" where it opens but takes no data. The stamp in F is yesterday's,
    // so these are rollover runs unless a case changes it.
    auto WITH = [&](const char *WHAT, const std::string &FN_TMP, const std::string &FAILURE) {
        CASE C = {WHAT, F, 1, {}, DAY.CLOCK, JOB("alice", ENTRY, "data.txt", FN_TMP)};
        C.MODES["ro"] = 0555;
        C.AFTER = {{"log.txt", DOS({"alice", CURRENT(), PREVIOUS(-1), FAILURE + FN_TMP})}};
        return C;
    };
    // /dev/full opens normally and fails each write for lack of space, so the run gets past the
    // open.
    CASE SAME_DAY_FULL = WITH("new list on a full disk, same day", "/dev/full", "unable to write:");
    SAME_DAY_FULL.LINUX_ONLY = "/dev/full: Windows has no device that is always full";
    // The stamp and the expected log have to change together, because WITH filled in both for a
    // rollover.
    SAME_DAY_FULL.BEFORE["rol.dat"] = STAMP(DAY.CURR);
    SAME_DAY_FULL.AFTER["log.txt"] = LOG({"unable to write:/dev/full"});
    CASE FULL = WITH("new list on a full disk", "/dev/full", "unable to write:");
    FULL.LINUX_ONLY = SAME_DAY_FULL.LINUX_ONLY;
    CASE UNREAD = WITH("new list can't be created: the data file is not read", "nodir/new.txt", "unable to open:");
    // Had the data file been tried first, the log would name data.txt instead of the new list.
    UNREAD.MODES["data.txt"] = 0;
    RUN_ALL({
        WITH("new list in a missing folder", "nodir/new.txt", "unable to open:"),
        WITH("new list path is a folder", "sub", "unable to open:"),
        WITH("new list in a read-only folder", "ro/new.txt", "unable to open:"),
        WITH("empty new-list path", "", "unable to open:"),
        FULL,
        SAME_DAY_FULL,
        UNREAD,
    });
}
