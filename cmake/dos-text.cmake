# Copies the text file IN to OUT with every line ended by CR LF.
file(READ ${IN} TEXT)
string(REPLACE "\r\n" "\n" TEXT "${TEXT}")
string(REPLACE "\n" "\r\n" TEXT "${TEXT}")
file(WRITE ${OUT} "${TEXT}")
