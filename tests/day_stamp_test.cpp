#include "day_stamp.h"
#include "temp_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(Stamp, FourBytesLeastSignificantFirst)
{
    struct {
        int32_t V;
        unsigned char BYTES[4];
    } CASES[] = {
        {95060, {0x54, 0x73, 0x01, 0x00}},      {100000, {0xa0, 0x86, 0x01, 0x00}},    {-1, {0xff, 0xff, 0xff, 0xff}},
        {0x7fffffff, {0xff, 0xff, 0xff, 0x7f}}, {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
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
    } CASES[] = {
        {"empty", ""}, {"shorter", "\x01\x02"}, {"four bytes", "\x01\x02\x03\x04"}, {"longer", "\x01\x02\x03\x04\x05\x06\x07\x08"}};
    for (const auto &C : CASES) {
        TEMP_FILE F(C.BEFORE);
        int32_t PREV;
        OS_EARLIER WAS;
        READ_STAMP(F.PATH.c_str(), &PREV, &WAS);
        ASSERT_EQ(STORE_STAMP(F.PATH.c_str(), 100000, &WAS), STAMP_STORED) << C.WHAT;
        EXPECT_EQ(F.READ(), std::string("\xa0\x86\x01\x00", 4)) << C.WHAT;
    }
    const OS_EARLIER GONE = {false, {0}, 0}, ZEROS = {true, {0, 0, 0, 0}, 4};
    EXPECT_EQ(STORE_STAMP("/nonexistent/rol.dat", 1, &GONE), STAMP_OPEN_FAILED);
    // A device keeps no stamp: there is nothing to put back.
    EXPECT_EQ(STORE_STAMP("/dev/full", 1, &ZEROS), STAMP_WRITE_FAILED);
    EXPECT_EQ(STORE_STAMP("/dev/null", 1, &ZEROS), STAMP_STORED);
}

// What a store wrote is taken back to what READ_STAMP found: the same first
// bytes, a short file its own length again, a file the store made removed.
TEST(Stamp, PutBackUndoesAStore)
{
    struct {
        const char *WHAT;
        std::string BEFORE;
        std::string AFTER;
    } CASES[] = {
        {"empty", "", ""},
        {"shorter", "\x01\x02", "\x01\x02"},
        {"four bytes", "\x01\x02\x03\x04", "\x01\x02\x03\x04"},
        {"longer: its stamp back, the cut bytes gone", "\x01\x02\x03\x04\x05\x06\x07\x08", "\x01\x02\x03\x04"},
    };
    for (const auto &C : CASES) {
        SCOPED_TRACE(C.WHAT);
        TEMP_FILE F(C.BEFORE);
        int32_t PREV;
        OS_EARLIER WAS;
        READ_STAMP(F.PATH.c_str(), &PREV, &WAS);
        ASSERT_EQ(STORE_STAMP(F.PATH.c_str(), 100000, &WAS), STAMP_STORED);
        ASSERT_TRUE(OS_PUT_BACK(F.PATH.c_str(), &WAS));
        EXPECT_EQ(F.READ(), C.AFTER);
    }
    // No file before: the run makes one (OS_MAKE) for the store, and the
    // put-back removes it, through a dangling link the file it made, not
    // the link.
    TEMP_FILE HOLDER;
    const std::string DIR = HOLDER.PATH + ".d", FILE = DIR + "/rol.dat", LINK = DIR + "/link";
    ASSERT_EQ(mkdir(DIR.c_str(), 0755), 0);
    ASSERT_EQ(symlink("target", LINK.c_str()), 0);
    for (const std::string &PATH : {FILE, LINK}) {
        SCOPED_TRACE(PATH);
        int32_t PREV;
        OS_EARLIER WAS;
        OS_IDENTITY ID;
        ASSERT_TRUE(OS_MAKE(PATH.c_str(), &ID));
        ASSERT_EQ(READ_STAMP(PATH.c_str(), &PREV, &WAS), STAMP_NONE);
        WAS.THERE = false; // as the run marks a file it made
        ASSERT_EQ(STORE_STAMP(PATH.c_str(), 100000, &WAS), STAMP_STORED);
        ASSERT_TRUE(OS_PUT_BACK(PATH.c_str(), &WAS));
        struct stat ST;
        EXPECT_NE(stat(PATH.c_str(), &ST), 0) << "the stored file is still there";
    }
    struct stat ST;
    EXPECT_EQ(lstat(LINK.c_str(), &ST), 0) << "the link was removed";
    EXPECT_EQ(unlink(LINK.c_str()), 0);
    EXPECT_EQ(rmdir(DIR.c_str()), 0);
}
