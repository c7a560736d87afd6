#include "job_file.h"

#include "platform.h"

#include <cstring>

char FN_DATA[ITEM_SIZE];
char FN_TMP[ITEM_SIZE];
char FN_ROL[ITEM_SIZE];
char FN_LOG[ITEM_SIZE];

void P_GETS(char *BUF, TEXT_IN *FIN)
{
    int C = TEXT_GETC(FIN);
    if (C == EOF)
        return;
    size_t N = 0;
    for (;;) {
        BUF[N++] = (char)C;
        if (C == TEXT_LF || N == ITEM_SIZE - 1)
            break;
        C = TEXT_GETC(FIN);
        if (C == EOF)
            break;
    }
    BUF[N] = '\0';
    // As with fgets, a NUL read from the line hides whatever follows it.
    char *LF = strchr(BUF, TEXT_LF);
    if (LF)
        *LF = '\0';
}

bool READ_JOB(const char *PATH, char *NAME, char *DATA)
{
    P_OPEN_RESULT HOW;
    FILE *F = P_OPEN_READ(PATH, &HOW);
    if (!F)
        return false;
    TEXT_IN FIN;
    TEXT_IN_START(&FIN, F);
    P_GETS(NAME, &FIN);
    P_GETS(DATA, &FIN);
    P_GETS(FN_DATA, &FIN);
    P_GETS(FN_TMP, &FIN);
    P_GETS(FN_ROL, &FIN);
    P_GETS(FN_LOG, &FIN);
    bool OK = !FIN.ERR;
    if (!P_CLOSE_IN(F))
        OK = false;
    return OK;
}
