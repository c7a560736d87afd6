/*
 * Feeds job files to READ_JOB and checks the six items, the flag for UTF-8's mark and whether the
 * job is accepted or refused. Most tests go through READ, which writes the bytes to a temporary
 * file, clears the shared FN_ arrays, calls READ_JOB and gathers the result in an ITEMS. Expected
 * values come from tables written out by hand or, for files cut at each byte, from JOB_MODEL. The
 * tests of refusals look only at the returned false, not at the items left behind.
 */
#include "job_file.h"
#include "job_model.h"
#include "temp_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ITEMS {
    std::string NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG;
    // The default lets a table row stop after its six strings; only rows that begin with the mark
    // add true.
    bool UTF8 = false; // the file started with UTF-8's mark
};

bool READ(const std::string &BYTES, ITEMS *OUT)
{
    TEMP_FILE F(BYTES);
    char NAME[ITEM_SIZE] = "", DATA[ITEM_SIZE] = "";
    // These arrays outlive the call, so an item that READ_JOB left unset would otherwise still
    // show the value of the case before.
    memset(FN_DATA, 0, sizeof FN_DATA);
    memset(FN_TMP, 0, sizeof FN_TMP);
    memset(FN_ROL, 0, sizeof FN_ROL);
    memset(FN_LOG, 0, sizeof FN_LOG);
    bool UTF8 = false;
    // OUT is filled after a refusal too, and then holds whatever had been stored by that point.
    // Each array is copied up to its first NUL.
    bool OK = READ_JOB(F.PATH.c_str(), NAME, DATA, &UTF8, NULL);
    *OUT = {NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG, UTF8};
    return OK;
}

// The bytes of a literal that holds NULs.
template <size_t N> std::string BYTES_OF(const char (&S)[N])
{
    // N counts the NUL that ends the literal, hence N - 1: "\0item" has N = 6 and gives 5 bytes.
    // Built from a plain pointer, the string would end at the first NUL and here be empty.
    return std::string(S, N - 1);
}

// S in UTF-16, little- or big-endian, as Notepad's "Unicode" writes it.
std::string UTF16(const std::u16string &S, bool BE)
{
    std::string B;
    // Each 16-bit unit becomes two bytes: U+4E0A gives 0A 4E in little-endian order and 4E 0A in
    // big-endian.
    for (char16_t C : S) {
        char LO = (char)(C & 0xFF), HI = (char)(C >> 8);
        B += BE ? HI : LO;
        B += BE ? LO : HI;
    }
    return B;
}

} // namespace

TEST(ReadJob, LinesBecomeTheSixItems)
{
    // 255 characters are the longest line an item holds; 254 is the step below it. The first
    // length that is refused, 256, is tried in LineThatDoesNotFitItsItemIsRefused.
    const std::string L255(255, 'c'), L254(254, 'd');
    auto DOS6 = [](const std::string &L) { return L + "\r\n" + L + "\r\n" + L + "\r\n" + L + "\r\n" + L + "\r\n" + L + "\r\n"; };
    // Where a file has fewer than six lines, the items left over are expected empty, not refused.
    // In the row "CRs anywhere vanish", d CR x joins to "dx" and the CR before f1 is dropped. Some
    // literals are split after a hex escape because the escape takes in every hex digit that
    // follows: \x1a and 2 written together would be read as \x1a2. The rows with a long or
    // NUL-holding seventh line show that nothing past the sixth line can refuse a job.
    struct {
        const char *WHAT;
        std::string BYTES;
        ITEMS WANT;
    } CASES[] = {
        {"CR LF", "n\r\nd\r\nf1\r\nf2\r\nf3\r\nf4\r\n", {"n", "d", "f1", "f2", "f3", "f4"}},
        {"LF", "n\nd\nf1\nf2\nf3\nf4\n", {"n", "d", "f1", "f2", "f3", "f4"}},
        {"no final line end", "n\nd\nf1\nf2\nf3\nf4", {"n", "d", "f1", "f2", "f3", "f4"}},
        {"CRs anywhere vanish", "n\r\r\nd\rx\r\n\rf1\nf2\nf3\nf4\n", {"n", "dx", "f1", "f2", "f3", "f4"}},
        {"eight lines", "n\nd\nf1\nf2\nf3\nf4\nf5\nf6\n", {"n", "d", "f1", "f2", "f3", "f4"}},
        {"five lines", "n\nd\nf1\nf2\nf3\n", {"n", "d", "f1", "f2", "f3", ""}},
        {"empty file", "", {"", "", "", "", "", ""}},
        {"one line", "n", {"n", "", "", "", "", ""}},
        {"SUB ends the file",
         "n\nd\nf1\nf\x1a"
         "2\nf3\nf4\n",
         {"n", "d", "f1", "f", "", ""}},
        {"SUB first", "\x1an\nd\n", {"", "", "", "", "", ""}},
        {"SUB in the sixth line cuts it", "n\r\nd\r\nf1\r\nf2\r\nf3\r\nlo\x1ag.txt\r\n", {"n", "d", "f1", "f2", "f3", "lo"}},
        {"blanks kept", " n \n\td\n", {" n ", "\td", "", "", "", ""}},
        {"empty lines", "\n\nf1\n\n\nf4\n", {"", "", "f1", "", "", "f4"}},
        {"a NUL after the sixth line", BYTES_OF("n\nd\nf1\nf2\nf3\nf4\nx\0y\n"), {"n", "d", "f1", "f2", "f3", "f4"}},
        {"a NUL after a SUB", BYTES_OF("n\nd\x1a\0\n"), {"n", "d", "", "", "", ""}},
        {"the start of a UTF-16 mark is text", "\xFFn\n\xFE\n", {"\xFFn", "\xFE", "", "", "", ""}},
        {"a UTF-16 mark the wrong way round is text", "\xFF\xFFn\n", {"\xFF\xFFn", "", "", "", "", ""}},
        {"254 characters fit", L254 + "\nd\nf1\nf2\nf3\nf4\n", {L254, "d", "f1", "f2", "f3", "f4"}},
        {"255 characters fit, and the next line is the next item", L255 + "\nd\nf1\nf2\nf3\nf4\n", {L255, "d", "f1", "f2", "f3", "f4"}},
        {"255 characters on every line", DOS6(L255), {L255, L255, L255, L255, L255, L255}},
        {"255 characters and the end of the file", "n\nd\n" + L255, {"n", "d", L255, "", "", ""}},
        {"CR does not count towards the limit", L255 + "\r\r\nd\n", {L255, "d", "", "", "", ""}},
        {"a long seventh line is not read", "n\nd\nf1\nf2\nf3\nf4\n" + std::string(600, 'e') + "\n", {"n", "d", "f1", "f2", "f3", "f4"}},
        {"a mark and a long seventh line",
         "\xEF\xBB\xBF"
         "n\r\nd\r\nf1\r\nf2\r\nf3\r\nf4\r\n" +
             std::string(1000, 'e') + "\r\n",
         {"n", "d", "f1", "f2", "f3", "f4", true}},
        {"a byte-order mark at the start is skipped", "\xEF\xBB\xBFn\nd\n", {"n", "d", "", "", "", "", true}},
        {"a mark and 255 characters fit", "\xEF\xBB\xBF" + L255 + "\nd\n", {L255, "d", "", "", "", "", true}},
        {"a mark alone", "\xEF\xBB\xBF", {"", "", "", "", "", "", true}},
        {"a mark on the second line is text",
         "n\n\xEF\xBB\xBF"
         "d\n",
         {"n",
          "\xEF\xBB\xBF"
          "d",
          "", "", "", ""}},
        {"the start of a mark is text", "\xEF\xBBn\nd\n", {"\xEF\xBBn", "d", "", "", "", ""}},
        {"one byte of a mark is text", "\xEFn\n", {"\xEFn", "", "", "", "", ""}},
        {"the start of a mark, then a CR and a SUB",
         "\xEF\r\xBB\x1a"
         "n\n",
         {"\xEF\xBB", "", "", "", "", ""}},
        {"two marks: the second is text", "\xEF\xBB\xBF\xEF\xBB\xBFn\n", {"\xEF\xBB\xBFn", "", "", "", "", "", true}},
    };
    for (const auto &C : CASES) {
        SCOPED_TRACE(C.WHAT);
        ITEMS GOT;
        // An ASSERT ends the whole test, so the rows after a refused one are not run; the EXPECTs
        // below go on and show each item that differs.
        ASSERT_TRUE(READ(C.BYTES, &GOT));
        EXPECT_EQ(GOT.NAME, C.WANT.NAME);
        EXPECT_EQ(GOT.DATA, C.WANT.DATA);
        EXPECT_EQ(GOT.FN_DATA, C.WANT.FN_DATA);
        EXPECT_EQ(GOT.FN_TMP, C.WANT.FN_TMP);
        EXPECT_EQ(GOT.FN_ROL, C.WANT.FN_ROL);
        EXPECT_EQ(GOT.FN_LOG, C.WANT.FN_LOG);
        EXPECT_EQ(GOT.UTF8, C.WANT.UTF8);
    }
}

TEST(ReadJob, LineThatDoesNotFitItsItemIsRefused)
{
    // Whichever of the six lines is too long, no item after it can be
    // trusted: the job is refused.
    const std::string L256(256, 'x');
    for (int LINE = 0; LINE < 6; LINE++) {
        // 256 characters are one too many; the other two are well past the limit, and the 300 also
        // end in an extra CR.
        for (const std::string &LONG : {L256, std::string(300, 'y') + "\r", std::string(1000, 'z')}) {
            SCOPED_TRACE("line " + std::to_string(LINE + 1) + ", " + std::to_string(LONG.size()) + " bytes");
            std::string BYTES;
            // Seven lines, so that even an overlong sixth line has another after it, and a reader
            // that split it would find text for all its items.
            for (int I = 0; I < 7; I++)
                BYTES += (I == LINE ? LONG : "item" + std::to_string(I)) + "\r\n";
            ITEMS GOT;
            EXPECT_FALSE(READ(BYTES, &GOT));
            // The same bytes behind UTF-8's mark: skipping the mark must not loosen the limit.
            EXPECT_FALSE(READ("\xEF\xBB\xBF" + BYTES, &GOT));
        }
    }
    ITEMS GOT;
    // Here the end of the file, not a line feed, ends the long line.
    EXPECT_FALSE(READ("n\nd\n" + L256, &GOT)) << "a long last line without a line end";
    EXPECT_FALSE(READ("n\r\nd\r\nf1\r\nf2\r\nf3\r\n" + L256, &GOT)) << "a long sixth line without a line end";
    EXPECT_FALSE(READ(std::string(300, 'e') + "\r\nf1\r\nf2\r\nf3\r\nf4\r\n", &GOT)) << "a long first line of a five-line job";
    // 255 a's and the b make 256 characters once the CR is dropped, one more than fits. The CR
    // neither counts nor starts a new line.
    EXPECT_FALSE(READ(std::string(255, 'a') + "\r" + "b\n", &GOT)) << "a CR inside does not count, the other bytes do";
}

TEST(ReadJob, JobFileThatIsNotTextIsRefused)
{
    // UTF-16 read a byte at a time: NULs cut the items, and the 0A byte of a
    // character such as U+4E0A ends a line inside it, so that every later
    // item is read from the wrong place.
    const std::u16string ASCII = u"alice\r\nalice: in\r\ndata.txt\r\nnew.txt\r\nrol.dat\r\nlog.txt\r\n";
    const std::u16string CJK = u"\u4E0A\r\n\u4E0A: in\r\ndata.txt\r\nnew.txt\r\nrol.dat\r\nlog.txt\r\n";
    // Makes sure of the helper first: the CJK cases mean something only if the byte 0A really
    // comes first in little-endian order.
    ASSERT_EQ(UTF16(u"\u4E0A", false), "\x0A\x4E");
    // Eight texts in all: two byte orders, two texts, with and without a mark. Without a mark it
    // is the NULs that give the text away. Little-endian CJK starts 0A 4E 0D 00 0A: the first line
    // is empty, and the second holds 4E and a NUL, which refuses it.
    for (bool BE : {false, true}) {
        for (const std::u16string *TEXT : {&ASCII, &CJK}) {
            for (bool MARK : {false, true}) {
                SCOPED_TRACE(std::string(BE ? "big" : "little") + "-endian, " + (TEXT == &CJK ? "CJK" : "ASCII") +
                             (MARK ? ", with a mark" : ", no mark"));
                ITEMS GOT;
                // U+FEFF goes through the same conversion as the text, so it comes out as FF FE or
                // FE FF to match the byte order.
                EXPECT_FALSE(READ(UTF16((MARK ? u"\uFEFF" : u"") + *TEXT, BE), &GOT));
            }
        }
    }
    ITEMS GOT;
    // The mark alone is enough to refuse, although a file with no bytes at all is accepted as six
    // empty items.
    EXPECT_FALSE(READ("\xFF\xFE", &GOT)) << "a little-endian mark alone";
    EXPECT_FALSE(READ("\xFE\xFF", &GOT)) << "a big-endian mark alone";
    // No NUL follows here, so only the mark can cause the refusal.
    EXPECT_FALSE(READ("\xFF\xFE"
                      "alice\r\n",
                      &GOT))
        << "a UTF-16 mark before one-byte text";

    // A NUL anywhere in the first six lines: at a line's start, inside it,
    // and before its line end.
    for (int LINE = 0; LINE < 6; LINE++) {
        // The NUL stands at offset 0, 2 or 4. In the last case it comes right before CR LF, where
        // the text in front of it looks like a complete item.
        for (const std::string &WITH : {BYTES_OF("\0item"), BYTES_OF("it\0em"), BYTES_OF("item\0")}) {
            SCOPED_TRACE("NUL in line " + std::to_string(LINE + 1) + ", at " + std::to_string(WITH.find('\0')));
            std::string BYTES;
            for (int I = 0; I < 7; I++)
                BYTES += (I == LINE ? WITH : "item" + std::to_string(I)) + "\r\n";
            EXPECT_FALSE(READ(BYTES, &GOT));
            EXPECT_FALSE(READ("\xEF\xBB\xBF" + BYTES, &GOT));
        }
    }
    // Without a line feed after f4 the NUL still belongs to the sixth line. The table above has
    // the opposite case, a NUL in the seventh line, which is accepted.
    EXPECT_FALSE(READ(BYTES_OF("n\nd\nf1\nf2\nf3\nf4\0"), &GOT)) << "in the sixth line, which ends the file";
}

TEST(ReadJob, FileThatCantBeReadFails)
{
    char NAME[ITEM_SIZE] = "", DATA[ITEM_SIZE] = "";
    bool UTF8;
    // Called directly, because READ always creates the file it names.
    EXPECT_FALSE(READ_JOB("/nonexistent/job.txt", NAME, DATA, &UTF8, NULL));
    // A read error must not pass for the end of the file, or the folder would be taken for an
    // empty job and accepted.
    EXPECT_FALSE(READ_JOB("/tmp", NAME, DATA, &UTF8, NULL)); // a folder opens, then fails to read
}

TEST(ReadJob, EveryCutOfAJobFileReadsCleanly)
{
    // Cut at any byte, a job file gives the lines read so far, the last one
    // partly, and what was cut off is missing.
    struct {
        const char *WHAT;
        std::string FULL;
    } FILES[] = {
        {"seven lines", "alice\r\nentry\r\ndata.txt\r\nnew.txt\r\nrol.dat\r\nlog.txt\r\nmore\r\n"},
        {"six lines, as the end-to-end cuts have it", "alice\r\nalice: in\r\nd.txt\r\nn.txt\r\nr.dat\r\nl.txt\r\n"},
    };
    for (const auto &F : FILES) {
        // Runs from 0, the empty file, up to and including the full size. Cut to 9 bytes, the
        // first text is "alice", CR LF and "en", so the items are "alice", "en" and four empty
        // ones.
        for (size_t N = 0; N <= F.FULL.size(); N++) {
            SCOPED_TRACE(std::string(F.WHAT) + ", cut to " + std::to_string(N) + " bytes");
            const std::string BYTES = F.FULL.substr(0, N);
            const JOB_ITEMS WANT = JOB_MODEL(BYTES);
            ITEMS GOT;
            // A cut alone never refuses a job: a short file is accepted here, with its missing
            // items empty. Cuts inside the seventh line, "more", leave all six items as they are.
            ASSERT_TRUE(READ(BYTES, &GOT));
            EXPECT_EQ(GOT.NAME, WANT.ITEM[0]);
            EXPECT_EQ(GOT.DATA, WANT.ITEM[1]);
            EXPECT_EQ(GOT.FN_DATA, WANT.ITEM[2]);
            EXPECT_EQ(GOT.FN_TMP, WANT.ITEM[3]);
            EXPECT_EQ(GOT.FN_ROL, WANT.ITEM[4]);
            EXPECT_EQ(GOT.FN_LOG, WANT.ITEM[5]);
        }
    }
}
