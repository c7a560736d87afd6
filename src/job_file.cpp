#include "job_file.h"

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
        // Cutting the line here would make its rest the next item and every
        // later path the wrong file. A NUL would cut the item at it: text
        // holds none, but UTF-16 without a mark holds one in nearly every
        // character, and its 0A bytes (of U+4E0A, say) end lines that
        // aren't there.
        if (N == ITEM_SIZE - 1 || C == '\0') {
            BUF[N] = '\0';
            return false;
        }
        BUF[N++] = (char)C;
    }
    BUF[N] = '\0';
    return true;
}

bool READ_JOB(const char *PATH, char *NAME, char *DATA, bool *UTF8, SEEN *SEEN)
{
    TEXT_IN FIN;
    OS_IDENTITY ID;
    if (TEXT_IN_OPEN(&FIN, PATH, SEEN ? &ID : NULL) != OS_OPENED)
        return false;
    (void)SEEN_ADD(SEEN, &ID, false); // the first file: nothing to clash with
    TEXT_MARK MARK = TEXT_SKIP_MARK(&FIN);
    *UTF8 = MARK == TEXT_UTF8_MARK;
    char *ITEMS[] = {NAME, DATA, FN_DATA, FN_TMP, FN_ROL, FN_LOG};
    // UTF-16 read a byte at a time gives items cut and lines shifted.
    bool OK = MARK != TEXT_UTF16_MARK;
    for (int I = 0; I < 6 && OK; I++)
        OK = P_GETS(ITEMS[I], &FIN);
    if (!TEXT_IN_CLOSE(&FIN))
        OK = false;
    return OK;
}
