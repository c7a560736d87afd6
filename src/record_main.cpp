#include "file_access.h"
#include "record.h"

int main(int argc, char **argv)
{
    OS_KEEP_RUNNING_PAST_FILE_LIMIT();
    return RECORD(argc, argv);
}

// Paths and entries are bytes here, whatever the job file's encoding.
bool OS_ENTRY_TO_JOB_ENCODING(char *BUF, size_t CAP, bool UTF8, char *WHY, size_t WHY_CAP)
{
    (void)BUF;
    (void)CAP;
    (void)UTF8;
    (void)WHY;
    (void)WHY_CAP;
    return true;
}

bool OS_JOB_ENCODING_CLEAR(const char *const *LINES, int COUNT, bool UTF8, char *WHY, size_t WHY_CAP)
{
    (void)LINES;
    (void)COUNT;
    (void)UTF8;
    (void)WHY;
    (void)WHY_CAP;
    return true;
}
