// AVX2 versions of the byte scans: built where the compiler can target AVX2
// function by function, used on processors that have it.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HAVE_AVX2_PATH 1
#define AVX2_FUNCTION __attribute__((target("avx2")))

inline bool HAS_AVX2()
{
    return __builtin_cpu_supports("avx2");
}
#endif
