#include "file_access.h"
#include "record.h"

int main(int argc, char **argv)
{
    OS_KEEP_RUNNING_PAST_FILE_LIMIT();
    return RECORD(argc, argv);
}
