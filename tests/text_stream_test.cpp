/*
 * Checks the text and search routines against slow, obvious reference answers on thousands of
 * random inputs. Each test seeds its own generator with a constant, so a failing round recurs on
 * the next run. Small alphabets make line ends, SUB bytes and partial name matches frequent.
 */
#include "search.h"
#include "text_stream.h"

#include <gtest/gtest.h>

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

// True when each CR is directly followed by LF and each LF directly preceded by CR; empty text
// therefore passes, and a CR as last byte fails.
bool IS_DOS_MODEL(const std::string &S)
{
    for (size_t I = 0; I < S.size(); I++) {
        if (S[I] == '\r' && (I + 1 == S.size() || S[I + 1] != '\n'))
            return false;
        if (S[I] == '\n' && (I == 0 || S[I - 1] != '\r'))
            return false;
    }
    return true;
}

} // namespace

TEST(TextBlock, IsDosAgreesWithItsDefinition)
{
    std::mt19937 R(1);
    for (int K = 0; K < 20000; K++) {
        // Mostly DOS text with now and then one byte changed, at every length
        // around the 64-byte blocks.
        size_t N = R() % 300;
        std::string S;
        while (S.size() < N)
            S += R() % 4 ? std::string(R() % 70, 'a') + "\r\n" : RANDOM(R, 3, "a\r\n");
        // The cut can fall between CR and LF, which leaves a lone CR at the very end.
        S.resize(N);
        if (R() % 2 && N > 0)
            S[R() % N] = "a\r\n"[R() % 3];
        ASSERT_EQ(TEXT_IS_DOS((const unsigned char *)S.data(), S.size()), IS_DOS_MODEL(S)) << K;
    }
}

TEST(TextBlock, StripCrAndCutSub)
{
    std::mt19937 R(2);
    for (int K = 0; K < 5000; K++) {
        std::string S = RANDOM(R, R() % 100, "ab\r\n\x1a");
        std::string WANT;
        for (char C : S)
            if (C != '\r')
                WANT += C;
        std::string T = S;
        // Stripping works in place, so only the first N bytes of T are compared.
        size_t N = TEXT_STRIP_CR((unsigned char *)&T[0], T.size());
        ASSERT_EQ(T.substr(0, N), WANT);
        bool CUT;
        size_t M = TEXT_CUT_SUB((const unsigned char *)S.data(), S.size(), &CUT);
        ASSERT_EQ(M, S.find('\x1a') == std::string::npos ? S.size() : S.find('\x1a'));
        ASSERT_EQ(CUT, S.find('\x1a') != std::string::npos);
    }
}

TEST(FindName, AgreesWithNaiveSearch)
{
    std::mt19937 R(3);
    for (int K = 0; K < 50000; K++) {
        // The explicit length 3 keeps the NUL in the alphabet; a plain literal would end before
        // it.
        std::string NAME = RANDOM(R, R() % 40, std::string("ab\0", 3));
        std::string HAY = RANDOM(R, R() % 200, std::string("ab\0", 3));
        // Plants a match without changing the length: 20 bytes and a 5-byte name give starts 0 to
        // 15.
        if (R() % 3 == 0 && HAY.size() >= NAME.size())
            HAY.replace(R() % (HAY.size() - NAME.size() + 1), NAME.size(), NAME);
        size_t WANT = HAY.find(NAME);
        const unsigned char *H = (const unsigned char *)HAY.data();
        const unsigned char *GOT = FIND_NAME(H, HAY.size(), (const unsigned char *)NAME.data(), NAME.size());
        // Null stands for npos; an empty name must be found at offset 0.
        ASSERT_EQ(GOT ? (size_t)(GOT - H) : std::string::npos, WANT) << K;
    }
}
