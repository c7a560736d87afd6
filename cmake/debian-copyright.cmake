# Writes the Debian package's copyright file, in the machine-readable format,
# around the license text of LICENSE.
file(READ ${LICENSE} TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" TEXT "${TEXT}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" HOLDER "${TEXT}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" HOLDER "${HOLDER}")
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" TEXT "${TEXT}")
string(STRIP "${TEXT}" TEXT)
# Every line of the text one blank in, an empty line as " .".
string(REGEX REPLACE "\n\n" "\n.\n" TEXT "${TEXT}")
string(REPLACE "\n" "\n " TEXT "${TEXT}")
file(WRITE ${OUT} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: rollover

Files: *
Copyright: ${HOLDER}
License: Expat
 ${TEXT}
")
