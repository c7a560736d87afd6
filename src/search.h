// Finding an entry name in raw bytes.
#pragma once

#include <cstddef>

// The first place where the LEN bytes at NAME occur in the N bytes at P, or
// NULL. Every byte counts, NUL included; an empty name occurs at P.
const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN);
