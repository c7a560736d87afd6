#include "platform.h"
#include "run.h"

int main(int argc, char **argv)
{
    P_KEEP_RUNNING_PAST_FILE_LIMIT();
    return RUN(argc, argv);
}
