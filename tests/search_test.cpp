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
        // The first byte after a CR that no LF follows, or where the name
        // starts; a CR that ends the data; else the end.
        const unsigned char *WANT = P;
        EVENT WANT_KIND = NOTHING;
        bool BARE_BEFORE = false;
        for (; WANT < E; WANT++) {
            if (WANT[-1] == '\r' && *WANT != '\n') {
                WANT_KIND = STRAY_CR;
                break;
            }
            if ((size_t)(E - WANT) >= NAME.size() && memcmp(WANT, NAME.data(), NAME.size()) == 0) {
                WANT_KIND = NAME_AT;
                break;
            }
            BARE_BEFORE |= *WANT == '\n' && WANT[-1] != '\r';
        }
        if (WANT == E && E > P && E[-1] == '\r') {
            WANT = E - 1;
            WANT_KIND = STRAY_CR;
        }
        EVENT KIND;
        bool BARE = false;
        const unsigned char *GOT = NEXT_EVENT(P, E, (const unsigned char *)NAME.data(), NAME.size(), &KIND, &BARE);
        ASSERT_EQ(GOT - P, WANT - P) << K;
        ASSERT_EQ(KIND, WANT_KIND) << K;
        ASSERT_TRUE(BARE || !BARE_BEFORE) << K << ": a bare LF passed unnoted";
    }
}
