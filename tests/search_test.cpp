#include "search.h"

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
