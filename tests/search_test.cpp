#include "search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Random bytes from a small alphabet, so that CRs, LFs and names meet often.
std::string RANDOM(std::mt19937 &R, size_t N, const std::string &ALPHABET)
{
    std::string S;
    for (size_t I = 0; I < N; I++)
        S += ALPHABET[R() % ALPHABET.size()];
    return S;
}

// NEXT_EVENT's answer, byte by byte: the first byte after a CR that no LF
// follows, or where the name starts; a CR that ends the data; else the end.
// *BARE_BEFORE tells whether a bare LF comes before it.
const unsigned char *BYTE_LOOP_EVENT(const unsigned char *P, const unsigned char *E, const std::string &NAME, EVENT *KIND,
                                     bool *BARE_BEFORE)
{
    *KIND = NOTHING;
    *BARE_BEFORE = false;
    const unsigned char *AT = P;
    for (; AT < E; AT++) {
        if (AT[-1] == '\r' && *AT != '\n') {
            *KIND = STRAY_CR;
            return AT;
        }
        if ((size_t)(E - AT) >= NAME.size() && memcmp(AT, NAME.data(), NAME.size()) == 0) {
            *KIND = NAME_AT;
            return AT;
        }
        *BARE_BEFORE |= *AT == '\n' && AT[-1] != '\r';
    }
    if (E > P && E[-1] == '\r') {
        *KIND = STRAY_CR;
        return E - 1;
    }
    return E;
}

// Walks TEXT (an LF before it) from event to event as the list copy does,
// each time from the line after the event's, and checks every step against
// the byte loop.
void EXPECT_EVENTS_AS_THE_BYTE_LOOP(const std::string &TEXT, const std::string &NAME)
{
    const std::string S = "\n" + TEXT;
    const unsigned char *P = (const unsigned char *)S.data() + 1, *E = (const unsigned char *)S.data() + S.size();
    for (int STEP = 0;; STEP++) {
        EVENT WANT_KIND, KIND;
        bool BARE_BEFORE, BARE = false;
        const unsigned char *WANT = BYTE_LOOP_EVENT(P, E, NAME, &WANT_KIND, &BARE_BEFORE);
        const unsigned char *GOT = NEXT_EVENT(P, E, (const unsigned char *)NAME.data(), NAME.size(), &KIND, &BARE);
        ASSERT_EQ(GOT - P, WANT - P) << "event " << STEP << ", from " << P - (const unsigned char *)S.data();
        ASSERT_EQ(KIND, WANT_KIND) << "event " << STEP;
        ASSERT_TRUE(BARE || !BARE_BEFORE) << "event " << STEP << ": a bare LF passed unnoted";
        if (KIND == NOTHING)
            return;
        const unsigned char *LF = (const unsigned char *)memchr(GOT, '\n', (size_t)(E - GOT));
        if (!LF)
            return;
        P = LF + 1;
    }
}

} // namespace

TEST(FindName, AgreesWithNaiveSearch)
{
    std::mt19937 R(3);
    for (int K = 0; K < 50000; K++) {
        std::string NAME = RANDOM(R, R() % 40, std::string("ab\0", 3));
        std::string HAY = RANDOM(R, R() % 200, std::string("ab\0", 3));
        if (R() % 3 == 0 && HAY.size() >= NAME.size())
            HAY.replace(R() % (HAY.size() - NAME.size() + 1), NAME.size(), NAME);
        size_t WANT = HAY.find(NAME);
        const unsigned char *H = (const unsigned char *)HAY.data();
        const unsigned char *GOT = FIND_NAME(H, HAY.size(), (const unsigned char *)NAME.data(), NAME.size());
        ASSERT_EQ(GOT ? (size_t)(GOT - H) : std::string::npos, WANT) << K;
    }
}

TEST(LineStart, AgreesWithAByteLoop)
{
    std::mt19937 R(5);
    for (int K = 0; K < 20000; K++) {
        std::string S = RANDOM(R, R() % 100, R() % 2 ? "ab\n" : std::string(40, 'a') + "\n");
        const unsigned char *P = (const unsigned char *)S.data();
        size_t FROM = R() % (S.size() + 1), AT = FROM + R() % (S.size() - FROM + 1);
        size_t WANT = AT;
        while (WANT > FROM && S[WANT - 1] != '\n')
            WANT--;
        ASSERT_EQ(LINE_START(P + FROM, P + AT) - P, (long)WANT) << K;
    }
}

TEST(CopyAddingCr, AgreesWithAByteLoopAndStaysInItsRoom)
{
    // Bare LFs one to a 16-byte stretch, several, or none; LFs after CRs,
    // CRs alone, and the byte before the first one an LF or a CR.
    std::mt19937 R(6);
    const std::string ALPHABETS[] = {"ab\r\n", std::string(14, 'a') + "\n", std::string(30, 'a') + "\r\n", "\n", "a"};
    for (int K = 0; K < 20000; K++) {
        const std::string &A = ALPHABETS[R() % 5];
        std::string S = std::string(1, "\n\r"[R() % 2]) + RANDOM(R, R() % 130, A);
        std::string WANT;
        for (size_t I = 1; I < S.size(); I++) {
            if (S[I] == '\n' && S[I - 1] != '\r')
                WANT += '\r';
            WANT += S[I];
        }
        const size_t N = S.size() - 1, GUARD = 64;
        std::string TO(2 * N + GUARD, '#');
        const unsigned char *P = (const unsigned char *)S.data() + 1;
        unsigned char *T = (unsigned char *)&TO[0];
        unsigned char *END = COPY_ADDING_CR(T, P, P + N);
        ASSERT_EQ(std::string((char *)T, (size_t)(END - T)), WANT) << K;
        ASSERT_EQ(TO.substr(2 * N), std::string(GUARD, '#')) << K << ": a store past the room";
    }
}

TEST(NextEvent, AgreesWithAByteLoop)
{
    // Stretches of plain text long enough for the widest pass, with the
    // name, parts of it, stray CRs and bare LFs placed anywhere in them.
    std::mt19937 R(7);
    for (int K = 0; K < 20000; K++) {
        std::string NAME = RANDOM(R, 1 + R() % 6, "abc");
        std::string S = "\n";
        while (S.size() < 1 + R() % 700) {
            switch (R() % 6) {
            case 0:
                S += NAME.substr(0, R() % (NAME.size() + 1));
                break;
            case 1:
                S += "\r\n";
                break;
            case 2:
                S += R() % 8 ? "\r\n" : R() % 2 ? "\n" : "\r";
                break;
            default:
                S += RANDOM(R, R() % 150, "xyz abc");
                break;
            }
        }
        const unsigned char *P = (const unsigned char *)S.data() + 1, *E = (const unsigned char *)S.data() + S.size();
        EVENT WANT_KIND;
        bool BARE_BEFORE;
        const unsigned char *WANT = BYTE_LOOP_EVENT(P, E, NAME, &WANT_KIND, &BARE_BEFORE);
        EVENT KIND;
        bool BARE = false;
        const unsigned char *GOT = NEXT_EVENT(P, E, (const unsigned char *)NAME.data(), NAME.size(), &KIND, &BARE);
        ASSERT_EQ(GOT - P, WANT - P) << K;
        ASSERT_EQ(KIND, WANT_KIND) << K;
        ASSERT_TRUE(BARE || !BARE_BEFORE) << K << ": a bare LF passed unnoted";
    }
}

TEST(NextEvent, NamesThatRepeatTheirStart)
{
    // Text that the scan's filter lets through at nearly every byte, where a
    // compare agrees with the name for long: names longer than their line,
    // names that a line's end or one byte cuts short, names found after a
    // long compare failed earlier in the line, stray CRs and bare LFs among
    // them.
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
        std::string NAME, TEXT;
    } CASES[] = {
        {"lines of 198 a, a name of 253 a and ba", A253BA, LINES(40, A198 + "\r\n")},
        {"the same with bare LF ends", A253BA, LINES(40, A198 + "\n")},
        {"the same, one line a stray CR", A253BA, LINES(20, A198 + "\r\n") + A198 + "\ra\r\n" + LINES(20, A198 + "\r\n")},
        {"the same, the name in a long line after them", A253BA, LINES(20, A198 + "\r\n") + A400 + A253BA + "a\r\n" + A198 + "\r\n"},
        {"the name at the start of a long line", A253BA, LINES(3, A198 + "\r\n") + A253BA + A400 + "\r\n"},
        {"the name just before the line's CR LF", A253BA, LINES(3, A400 + "\r\n") + A400 + A253BA + "\r\n" + A198 + "\r\n"},
        {"the name just before the line's bare LF", A253BA, LINES(3, A400 + "\n") + A400 + A253BA + "\n" + A198 + "\n"},
        {"the name ending the data", A253BA, LINES(3, A400 + "\r\n") + A400 + A253BA},
        {"the name but its last byte, then the line's end", A253BA, LINES(3, A400 + "\r\n") + A400 + A253BA.substr(0, 254) + "\r\na\r\n"},
        {"the name but its last byte, then the data's end", A253BA, LINES(3, A400 + "\r\n") + A400 + A253BA.substr(0, 254)},
        {"the name cut by a line end", A253BA, LINES(3, A400 + "\r\n") + A400 + "\r\n" + "ba\r\n" + A400 + "\r\n"},
        {"the name cut by a bare LF", A253BA, A400 + "\n" + "ba" + A400 + "\n"},
        {"lines of 400 a", A253BA, LINES(20, A400 + "\r\n")},
        {"a name of 255 a on lines one shorter", std::string(255, 'a'), LINES(20, std::string(254, 'a') + "\r\n")},
        {"a name of 255 a on a line of as many", std::string(255, 'a'),
         LINES(20, std::string(254, 'a') + "\r\n") + std::string(255, 'a') + "\r\n"},
        {"a name of 255 a on a line of as many, bare LF", std::string(255, 'a'),
         std::string(254, 'a') + "\n" + std::string(255, 'a') + "\n"},
        {"a name found after a long compare failed in its line", A30B,
         LINES(10, std::string(40, 'a') + "\r\n") + std::string(40, 'a') + "b\r\n"},
        {"the same, a stray CR before the name", A30B,
         LINES(10, std::string(40, 'a') + "\r\n") + std::string(35, 'a') + "\r" + A30B + "\r\n"},
        {"the same, a stray CR after the name", A30B, LINES(10, std::string(40, 'a') + "\r\n") + std::string(35, 'a') + A30B + "\rx\r\n"},
        {"the same, a stray CR far after the failed compare", A30B,
         LINES(10, std::string(40, 'a') + "\r\n") + std::string(300, 'a') + "\rx" + std::string(300, 'a') + A30B + "\r\n"},
        {"a bare LF far after a failed compare", A30B, std::string(300, 'a') + "\n" + std::string(300, 'a') + "\r\n" + A30B},
        {"a name of 16 a and b on lines of a", std::string(16, 'a') + "b",
         LINES(20, std::string(90, 'a') + "\r\n") + std::string(16, 'a') + "b\r\n"},
        {"a name of 17 a and b on lines of a", std::string(17, 'a') + "b",
         LINES(20, std::string(90, 'a') + "\r\n") + std::string(17, 'a') + "b\r\n"},
        {"a name that repeats ab", LINES(20, "ab") + "c", LINES(10, LINES(60, "ab") + "\r\n") + LINES(30, "ab") + "c\r\n"},
        {"a name that repeats ab, cut one short", LINES(20, "ab") + "c",
         LINES(10, LINES(60, "ab") + "\r\n") + LINES(19, "ab") + "a\r\nc\r\n"},
    };
    for (const auto &C : CASES) {
        SCOPED_TRACE(C.WHAT);
        EXPECT_EVENTS_AS_THE_BYTE_LOOP(C.TEXT, C.NAME);
    }
}

TEST(NextEvent, NamesThatRepeatTheirStartOnRandomLines)
{
    // Names of one letter but for a byte or two, on lines of that letter of
    // about the name's length, with the name, its parts, stray CRs and bare
    // LFs placed among them.
    std::mt19937 R(9);
    for (int K = 0; K < 3000; K++) {
        const size_t LEN = 1 + R() % 300;
        std::string NAME(LEN, 'a');
        for (int I = 0, N = R() % 3; I < N; I++)
            NAME[R() % LEN] = 'b';
        std::string S;
        const size_t SIZE = 1 + R() % 3000;
        while (S.size() < SIZE) {
            switch (R() % 8) {
            case 0:
                S += NAME.substr(R() % (LEN + 1));
                break;
            case 1:
                S += NAME.substr(0, R() % (LEN + 1));
                break;
            case 2:
                S += R() % 4 ? "\r\n" : R() % 2 ? "\n" : "\r";
                break;
            default:
                S += std::string(LEN - LEN / 4 + R() % (LEN / 2 + 1), 'a') + (R() % 5 ? "\r\n" : "\n");
                break;
            }
        }
        SCOPED_TRACE(K);
        EXPECT_EVENTS_AS_THE_BYTE_LOOP(S, NAME);
        if (HasFailure())
            return;
    }
}

TEST(FindName, TextThatRepeatsTheNamesStart)
{
    // Where the compares grow long and the two-way search takes over: names
    // periodic or not, the name at the start, the end or nowhere after it.
    auto REPEAT = [](int N, const std::string &S) {
        std::string T;
        for (int I = 0; I < N; I++)
            T += S;
        return T;
    };
    const std::string NAMES[] = {
        std::string(253, 'a') + "ba", std::string(30, 'a') + "b", "b" + std::string(30, 'a'), std::string(40, 'a'),
        REPEAT(10, "ab") + "c",       REPEAT(10, "ab") + "a",     REPEAT(5, "aab") + "aa",    "abaabaab" + std::string(20, 'a'),
        REPEAT(7, "abc") + "abd",     "a" + REPEAT(12, "ba"),
    };
    for (const std::string &NAME : NAMES) {
        for (const std::string &UNIT : {std::string("a"), std::string("ab"), std::string("aab"), std::string("abc")}) {
            const std::string BULK = REPEAT(2000 / (int)UNIT.size(), UNIT);
            for (const std::string &HAY : {BULK, BULK + NAME, BULK + NAME + BULK, BULK + NAME.substr(0, NAME.size() - 1),
                                           BULK.substr(0, 999) + NAME + BULK, BULK + "b" + NAME.substr(1) + UNIT}) {
                const unsigned char *H = (const unsigned char *)HAY.data();
                const unsigned char *GOT = FIND_NAME(H, HAY.size(), (const unsigned char *)NAME.data(), NAME.size());
                ASSERT_EQ(GOT ? (size_t)(GOT - H) : std::string::npos, HAY.find(NAME))
                    << NAME << " in " << HAY.size() << " bytes of " << UNIT;
            }
        }
    }
}

TEST(FindName, AgreesWithNaiveSearchOnTextThatRepeatsTheNamesStart)
{
    // Names of one letter but for a byte or two, in runs of that letter with
    // the name and its parts among them.
    std::mt19937 R(10);
    for (int K = 0; K < 5000; K++) {
        const size_t LEN = 1 + R() % 80;
        std::string NAME(LEN, 'a');
        for (int I = 0, N = R() % 3; I < N; I++)
            NAME[R() % LEN] = "b\0"[R() % 2];
        std::string HAY;
        const size_t SIZE = R() % 2000;
        while (HAY.size() < SIZE) {
            switch (R() % 4) {
            case 0:
                HAY += NAME.substr(R() % (LEN + 1));
                break;
            case 1:
                HAY += NAME.substr(0, R() % (LEN + 1));
                break;
            case 2:
                HAY += NAME;
                break;
            default:
                HAY += std::string(R() % (2 * LEN), 'a');
                break;
            }
        }
        const unsigned char *H = (const unsigned char *)HAY.data();
        const unsigned char *GOT = FIND_NAME(H, HAY.size(), (const unsigned char *)NAME.data(), NAME.size());
        ASSERT_EQ(GOT ? (size_t)(GOT - H) : std::string::npos, HAY.find(NAME)) << K;
    }
}
