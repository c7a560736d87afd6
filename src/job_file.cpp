#include "job_file.h"

#include "platform.h"

char FN_DATA[ITEM_SIZE];
char FN_TMP[ITEM_SIZE];
char FN_ROL[ITEM_SIZE];
char FN_LOG[ITEM_SIZE];

bool P_GETS(char *BUF, TEXT_IN *FIN)
{
    int C = TEXT_GETC(FIN);
    if (C == EOF)
        return true;
    size_t N = 0;
    for (; C != EOF && C != TEXT_LF; C = TEXT_GETC(FIN)) {
        if (N == ITEM_SIZE - 1) {
            // Cutting the line here would make its rest the next item and
            // every later path the wrong file.
            BUF[N] = '\0';
            return false;
        }
        BUF[N++] = (char)C;
    }
    BUF[N] = '\0'; // as with fgets, a NUL read from the line hides what follows it
    return true;
}

bool READ_JOB(const char *PATH, char *NAME, char *DATA)
{
    P_OPEN_RESULT HOW;
    FILE *F = P_OPEN_READ(PATH, &HOW);
    if (!F)
        return false;
    TEXT_IN FIN;
    TEXT_IN_START(&FIN, F);
    TEXT_SKIP_MARK(&FIN);
    char *ITEMS[] = {NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG};
    bool OK = true;
    for (int I = 0; I < 6 && OK; I++)
        OK = P_GETS(ITEMS[I], &FIN);
    if (TEXT_IN_FAILED(&FIN))
        OK = false;
    if (!P_CLOSE_IN(F))
        OK = false;
    return OK;
}
