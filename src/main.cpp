#include "run.h"

int main(int argc, char **argv)
{
    return RUN(argc, argv);
}
