#include "day_stamp.h"
#include "temp_file.h"

#include <gtest/gtest.h>

TEST(Stamp, YearsTimesThousandPlusDayOfYear)
{
    struct {
        int YEAR, YDAY;
        int32_t WANT;
    } CASES[] = {
        {95, 60, 95060}, {96, 59, 96059}, {96, 365, 96365}, {99, 364, 99364},
        {100, 0, 100000}, {0, 0, 0},      {-1, 0, -1000},   {2147482, 647, 2147482647},
    };
    for (const auto &C : CASES) {
        struct tm TX = {};
        TX.tm_year = C.YEAR;
        TX.tm_yday = C.YDAY;
        EXPECT_EQ(STAMP_OF(&TX), C.WANT) << C.YEAR << " " << C.YDAY;
    }
}

TEST(Stamp, FourBytesLeastSignificantFirst)
{
    struct {
        int32_t V;
        unsigned char BYTES[4];
    } CASES[] = {
        {95060, {0x54, 0x73, 0x01, 0x00}},
        {100000, {0xa0, 0x86, 0x01, 0x00}},
        {-1, {0xff, 0xff, 0xff, 0xff}},
        {0x7fffffff, {0xff, 0xff, 0xff, 0x7f}},
        {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto &C : CASES) {
        unsigned char B[4];
        STAMP_TO_BYTES(C.V, B);
        EXPECT_EQ(0, memcmp(B, C.BYTES, 4)) << C.V;
        EXPECT_EQ(STAMP_FROM_BYTES(C.BYTES), C.V);
    }
}

TEST(Stamp, ReadStoredStamp)
{
    int32_t PREV = 0;
    EXPECT_EQ(READ_STAMP("/nonexistent/rol.dat", &PREV), STAMP_NONE);
    EXPECT_EQ(READ_STAMP("", &PREV), STAMP_NONE);
    EXPECT_EQ(READ_STAMP("/tmp", &PREV), STAMP_READ_FAILED);
    TEMP_FILE SHORT("\x01\x02\x03");
    EXPECT_EQ(READ_STAMP(SHORT.PATH.c_str(), &PREV), STAMP_NONE);
    TEMP_FILE LONG(std::string("\x54\x73\x01\x00\xff\xff", 6));
    ASSERT_EQ(READ_STAMP(LONG.PATH.c_str(), &PREV), STAMP_FOUND);
    EXPECT_EQ(PREV, 95060);
}

TEST(Stamp, StoreInPlace)
{
    struct {
        const char *WHAT;
        std::string BEFORE;
    } CASES[] = {{"empty", ""}, {"shorter", "\x01\x02"}, {"four bytes", "\x01\x02\x03\x04"}, {"longer", "\x01\x02\x03\x04\x05\x06\x07\x08"}};
    for (const auto &C : CASES) {
        TEMP_FILE F(C.BEFORE);
        ASSERT_EQ(STORE_STAMP(F.PATH.c_str(), 100000), P_STORED) << C.WHAT;
        EXPECT_EQ(F.READ(), std::string("\xa0\x86\x01\x00", 4)) << C.WHAT;
    }
    EXPECT_EQ(STORE_STAMP("/nonexistent/rol.dat", 1), P_STORE_OPEN_FAILED);
    EXPECT_EQ(STORE_STAMP("/dev/full", 1), P_STORE_WRITE_FAILED);
    EXPECT_EQ(STORE_STAMP("/dev/null", 1), P_STORED);
}
