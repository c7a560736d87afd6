#include "list_model.h"
#include "list_rebuild.h"
#include "temp_file.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

std::string DOS_LINE(const std::string &S)
{
    return S + "\r\n";
}

// Copies with a work buffer of CAP bytes and an output buffer of OUT_CAP.
COPY_RESULT COPY(FILE *IN, const std::string &NAME, size_t CAP, std::string *OUT, size_t OUT_CAP = 100)
{
    TEMP_FILE RESULT;
    FILE *FOUT = fopen(RESULT.PATH.c_str(), "wb");
    if (!FOUT)
        abort();
    std::vector<unsigned char> WRK(1 + CAP), BUF(OUT_CAP);
    setvbuf(FOUT, (char *)BUF.data(), _IOFBF, OUT_CAP);
    COPY_RESULT R = LIST_COPY(IN, FOUT, NAME.c_str(), WRK.data(), CAP);
    EXPECT_TRUE(TEXT_CLOSE(FOUT));
    *OUT = RESULT.READ();
    return R;
}

std::string COPY_FILE(const std::string &DATA, const std::string &NAME, size_t CAP, size_t OUT_CAP = 100)
{
    TEMP_FILE IN(DATA);
    FILE *F = fopen(IN.PATH.c_str(), "rb");
    setvbuf(F, NULL, _IONBF, 0);
    std::string OUT;
    EXPECT_EQ(COPY(F, NAME, CAP, &OUT, OUT_CAP), COPY_OK);
    fclose(F);
    return OUT;
}

// A line of N bytes of filler with NAME placed at AT (or nowhere when AT < 0).
std::string LINE(size_t N, const std::string &NAME, long AT)
{
    std::string S(N, '.');
    if (AT >= 0)
        S.replace((size_t)AT, NAME.size(), NAME);
    return S;
}

// N short lines ending in bare LFs, every fifth ending in CR LF and every
// 500th holding NAME.
std::string BARE_LINES(int N, const std::string &NAME)
{
    std::string S;
    for (int I = 0; I < N; I++)
        S += "line " + std::to_string(I) + (I % 500 == 3 ? " " + NAME : "") + (I % 5 == 0 ? "\r\n" : "\n");
    return S;
}

// The buffers a copy runs with: the smallest work buffer with a small output
// buffer, and the run's own.
const struct {
    size_t CAP, OUT_CAP;
} BUFFERS[] = {{WRK_MIN, 100}, {WRK_SIZE, OUT_SIZE}};

} // namespace

TEST(ListCopy, LinesAroundTheBufferSize)
{
    const std::string NAME = "needle";
    const size_t K = NAME.size();
    for (const auto &B : BUFFERS) {
        const size_t CAP = B.CAP;
        struct {
            const char *WHAT;
            std::string DATA;
        } CASES[] = {
            {"line one short of the buffer", DOS_LINE(LINE(CAP - 3, NAME, -1))},
            {"line of the buffer with its CR LF", DOS_LINE(LINE(CAP - 2, NAME, -1))},
            {"line one over", DOS_LINE(LINE(CAP - 1, NAME, -1))},
            {"line of the buffer, name at its end", DOS_LINE(LINE(CAP - 2, NAME, (long)(CAP - 2 - K)))},
            {"several buffers, no name", DOS_LINE(LINE(5 * CAP + 7, NAME, -1))},
            {"several buffers, name at the start", DOS_LINE(LINE(5 * CAP + 7, NAME, 0))},
            {"several buffers, name at the end", DOS_LINE(LINE(5 * CAP + 7, NAME, (long)(5 * CAP + 7 - K)))},
            {"several buffers, name across a refill", DOS_LINE(LINE(5 * CAP, NAME, (long)(CAP - 3)))},
            {"several buffers, name across the second refill", DOS_LINE(LINE(5 * CAP, NAME, (long)(2 * CAP - K - 3)))},
            {"long line without line end", "a\r\n" + LINE(3 * CAP, NAME, -1)},
            {"long line without line end, name inside", "a\r\n" + LINE(3 * CAP, NAME, 700)},
            {"long line of CRs at the end", "a\r\n" + std::string(3 * CAP, '\r')},
            {"long line of CRs, then a line end", std::string(3 * CAP, '\r') + "\nb\r\n"},
            {"name split by CRs across a refill", DOS_LINE(std::string(CAP - 3, '.') + "ne\r\re\r" + "dle" + std::string(CAP, '.'))},
            // The first read ends in "ne", the second is "e" and CRs, the third starts with "dle".
            {"name across three reads, the middle one all but a letter CRs",
             DOS_LINE(std::string(CAP - 2, '.') + "ne" + "e" + std::string(CAP - 6, '\r') + "dle")},
            {"long line after short ones, then short ones",
             DOS_LINE("x") + DOS_LINE(LINE(2 * CAP, NAME, -1)) + DOS_LINE("y") + DOS_LINE("z needle")},
            {"dropped long line, then short ones", DOS_LINE(LINE(2 * CAP, NAME, 10)) + DOS_LINE("y")},
            {"SUB inside a long line", LINE(2 * CAP, NAME, -1) + "\x1a" + "more\r\n"},
            {"bare LFs around a long line", "a\n" + LINE(2 * CAP, NAME, -1) + "\nb\n"},
            // Kept bare-LF lines are converted into the output's blocks of
            // CAP bytes: many of them, a line longer than a block, and CR LF
            // ends among them.
            {"bare-LF lines of many KiB, some named", BARE_LINES(3000, NAME)},
            // A bare-LF line whose CR LF ends one byte short of the first
            // block, or ends it, or whose CR ends it and whose LF starts the next.
            {"a bare-LF line one byte short of the output's block, then more", LINE(CAP - 3, NAME, -1) + "\n" + BARE_LINES(20, NAME)},
            {"a bare-LF line that fills the output's block, then more", LINE(CAP - 2, NAME, -1) + "\n" + BARE_LINES(20, NAME)},
            {"a bare-LF line whose CR ends the output's block, then more", LINE(CAP - 1, NAME, -1) + "\n" + BARE_LINES(20, NAME)},
            {"bare-LF lines around one of 5000 bytes",
             "a\n" + LINE(5000, NAME, -1) + "\n" + BARE_LINES(700, NAME) + LINE(9000, NAME, -1) + "\n"},
            {"a last line that ends in a CR", "a\r\nb\r"},
            {"a CR alone", "\r"},
            {"a CR before the name", "a\r\nb\rneedle\r\nc\r\n"},
            {"a CR that splits the name", "a\r\nnee\rdle\r\nc\r\n"},
            // The same lengths between short lines, as a list has them.
            {"short line, then a line one short of the buffer", "a\r\n" + DOS_LINE(LINE(CAP - 3, NAME, -1)) + "z\r\n"},
            {"line of the buffer, then a short line", DOS_LINE(LINE(CAP - 2, NAME, -1)) + "z\r\n"},
            {"line one over, then a short line", DOS_LINE(LINE(CAP - 1, NAME, -1)) + "z\r\n"},
            {"line of the buffer, name at its end, then a short line", DOS_LINE(LINE(CAP - 2, NAME, (long)(CAP - 2 - K))) + "z\r\n"},
            {"line one over, name at its end, then a short line", DOS_LINE(LINE(CAP - 1, NAME, (long)(CAP - 1 - K))) + "z\r\n"},
            {"several buffers between short lines, name at the start", "a\r\n" + DOS_LINE(LINE(3 * CAP, NAME, 0)) + "z\r\n"},
            {"several buffers between short lines, name at the end",
             "a\r\n" + DOS_LINE(LINE(3 * CAP, NAME, (long)(3 * CAP - K))) + "z\r\n"},
            {"several buffers, name across a refill, then a short line", DOS_LINE(LINE(3 * CAP, NAME, (long)(CAP - 2))) + "z\r\n"},
            {"several buffers between short lines, no name", "a\r\n" + DOS_LINE(LINE(3 * CAP + 17, NAME, -1)) + "z\r\n"},
        };
        for (const auto &C : CASES) {
            SCOPED_TRACE(std::string(C.WHAT) + ", buffer of " + std::to_string(CAP));
            EXPECT_EQ(COPY_FILE(C.DATA, NAME, CAP, B.OUT_CAP), KEPT_LINES(C.DATA, NAME));
        }
    }
}

TEST(ListCopy, NamesThatRepeatTheirStart)
{
    // Lines that the scan's filter lets through at nearly every byte: names
    // longer than their lines, names cut short by a line's end, by a CR or
    // by one byte, and names found after a long compare failed in their line.
    const std::string A253BA = std::string(253, 'a') + "ba", A30B = std::string(30, 'a') + "b";
    auto LINES = [](int N, const std::string &LINE) {
        std::string S;
        for (int I = 0; I < N; I++)
            S += LINE;
        return S;
    };
    const std::string A198 = std::string(198, 'a'), A400 = std::string(400, 'a');
    const struct {
        const char *WHAT;
        std::string NAME, DATA;
    } CASES[] = {
        {"lines of 198 a, a name of 253 a and ba", A253BA, LINES(60, A198 + "\r\n")},
        {"the same with bare LF ends", A253BA, LINES(60, A198 + "\n")},
        {"the same, a line holding the name among them", A253BA,
         LINES(30, A198 + "\r\n") + A400 + A253BA + "\r\n" + LINES(30, A198 + "\r\n")},
        {"the name just before a line's CR LF, and before its bare LF", A253BA,
         LINES(3, A400 + "\r\n") + A400 + A253BA + "\r\n" + A400 + A253BA + "\n" + A198 + "\r\n"},
        {"the name but its last byte before a line's end", A253BA, LINES(3, A400 + "\r\n") + A400 + A253BA.substr(0, 254) + "\r\na\r\n"},
        {"the name cut by a line end", A253BA, A400 + "\r\n" + "ba\r\n" + A400 + "\r\n"},
        {"the name split by a CR, which the text drops", A253BA, A400 + "\r\n" + A400 + "\r" + "ba\r\n" + A198 + "\r\n"},
        {"the name split by CRs in a line of 198 a", A253BA,
         LINES(3, A198 + "\r\n") + A198 + "\r\r" + std::string(55, 'a') + "ba\r\n" + A198},
        {"a last line of the name without a line end", A253BA, LINES(3, A198 + "\r\n") + A253BA},
        {"a last line of the name but its last byte", A253BA, LINES(3, A198 + "\r\n") + A253BA.substr(0, 254)},
        {"a name of 255 a on lines one shorter, and one of as many", std::string(255, 'a'),
         LINES(20, std::string(254, 'a') + "\r\n") + std::string(255, 'a') + "\r\n" + std::string(254, 'a') + "\r\n"},
        {"a name found after a long compare failed in its line", A30B,
         LINES(10, std::string(40, 'a') + "\r\n") + std::string(40, 'a') + "b\r\n" + std::string(40, 'a') + "\r\n"},
        {"the same, a stray CR before the name", A30B,
         LINES(10, std::string(40, 'a') + "\r\n") + std::string(35, 'a') + "\r" + A30B + "\r\nz\r\n"},
        {"the same, a stray CR far after a failed compare", A30B,
         LINES(10, std::string(40, 'a') + "\r\n") + std::string(300, 'a') + "\rx" + std::string(300, 'a') + "\r\nz\r\n"},
        {"lines longer than the buffer of one letter, the name in one", A253BA,
         std::string(3 * WRK_MIN, 'a') + "\r\n" + std::string(2 * WRK_MIN, 'a') + A253BA + std::string(WRK_MIN, 'a') + "\r\n" + A198 +
             "\r\n"},
    };
    for (const auto &B : BUFFERS) {
        for (const auto &C : CASES) {
            SCOPED_TRACE(std::string(C.WHAT) + ", buffer of " + std::to_string(B.CAP));
            EXPECT_EQ(COPY_FILE(C.DATA, C.NAME, B.CAP, B.OUT_CAP), KEPT_LINES(C.DATA, C.NAME));
        }
    }
}

TEST(ListCopy, DataCutAtEveryLengthAroundALongLine)
{
    // A data file cut at every length near its start, its end and the end of
    // the first buffer, around a line a little longer than the buffer.
    const std::string NAME = "alice";
    for (const auto &B : BUFFERS) {
        for (bool NAMED : {false, true}) {
            std::string LONG(B.CAP + 6, 'x');
            if (NAMED)
                LONG.replace(B.CAP - 3, NAME.size(), NAME);
            const std::string FULL = "a\r\n" + LONG + "\r\nb\r\n";
            for (size_t N = 0; N <= FULL.size(); N++) {
                if (N >= 6 && (N + 10 <= B.CAP || N >= B.CAP + 20) && N + 8 <= FULL.size())
                    continue;
                SCOPED_TRACE(std::string(NAMED ? "named" : "kept") + " long line, buffer of " + std::to_string(B.CAP) + ", data cut to " +
                             std::to_string(N) + " bytes");
                const std::string DATA = FULL.substr(0, N);
                EXPECT_EQ(COPY_FILE(DATA, NAME, B.CAP, B.OUT_CAP), KEPT_LINES(DATA, NAME));
            }
        }
    }
}

TEST(ListCopy, AgreesWithTheModelOnRandomData)
{
    std::mt19937 R(4);
    const std::string ALPHABET = std::string("ab\r\n\0", 5);
    for (int K = 0; K < 3000; K++) {
        std::string NAME;
        for (size_t I = 0, N = R() % 5; I < N; I++)
            NAME += "ab"[R() % 2]; // a name ends at its first NUL
        std::string DATA;
        size_t N = R() % 3000;
        while (DATA.size() < N) {
            switch (R() % 8) {
            case 0:
                DATA += std::string(R() % 1500, "ab"[R() % 2]);
                break;
            case 1:
                DATA += NAME;
                break;
            case 2:
                DATA += ALPHABET[R() % ALPHABET.size()];
                break;
            case 3:
                if (R() % 20 == 0)
                    DATA += "\x1a";
                break;
            default:
                DATA += std::string(R() % 30, 'a') + "\r\n";
                break;
            }
        }
        if (R() % 2) // so that the data ends anywhere: in a line, a CR, a name
            DATA.resize(R() % (DATA.size() + 1));
        size_t CAP = WRK_MIN + R() % 300, OUT_CAP = 1 + R() % 200;
        ASSERT_EQ(COPY_FILE(DATA, NAME, CAP, OUT_CAP), KEPT_LINES(DATA, NAME)) << K << " cap " << CAP << " out " << OUT_CAP;
    }
}

TEST(ListCopy, PipeHoldingAKeptLongLineIsAReadError)
{
    struct {
        const char *WHAT;
        std::string DATA;
        COPY_RESULT WANT;
    } CASES[] = {
        {"short lines", "a\r\nb\r\n", COPY_OK},
        {"dropped long line", std::string(2000, 'x') + "needle\r\nb\r\n", COPY_OK},
        {"kept long line", std::string(2000, 'x') + "\r\nb\r\n", COPY_READ_FAILED},
    };
    for (const auto &C : CASES) {
        SCOPED_TRACE(C.WHAT);
        int FDS[2];
        ASSERT_EQ(pipe(FDS), 0);
        std::thread WRITER([&] {
            ssize_t DONE = write(FDS[1], C.DATA.data(), C.DATA.size());
            (void)DONE;
            close(FDS[1]);
        });
        FILE *F = fdopen(FDS[0], "rb");
        setvbuf(F, NULL, _IONBF, 0);
        std::string OUT;
        EXPECT_EQ(COPY(F, "needle", WRK_MIN, &OUT), C.WANT);
        fclose(F);
        WRITER.join();
        if (C.WANT == COPY_OK) {
            EXPECT_EQ(OUT, KEPT_LINES(C.DATA, "needle"));
        }
    }
}

TEST(ListCopy, ReadErrorIsNotTheEnd)
{
    FILE *F = fopen("/tmp", "rb");
    ASSERT_NE(F, nullptr);
    std::string OUT;
    EXPECT_EQ(COPY(F, "x", WRK_MIN, &OUT), COPY_READ_FAILED);
    fclose(F);
}
