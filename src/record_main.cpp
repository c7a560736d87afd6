#include "platform.h"
#include "record.h"

int main(int argc, char **argv)
{
    P_KEEP_RUNNING_PAST_FILE_LIMIT();
    return RECORD(argc, argv);
}
