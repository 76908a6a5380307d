/*
 * Queries cpuid on the first call only and keeps the mask in a static; each early return yields
 * the bits gathered so far.
 */
#include <cpuid.h>

#include "cpu_features.h"

int processor_features()
{
    static const int found = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return 0;
        int f = 0;
        if (d & (1u << 26))
            f |= feature_sse2;
        if (c & (1u << 9))
            f |= feature_ssse3;
        if (c & (1u << 19))
            f |= feature_sse41;
        if (!(c & (1u << 27)))  // OSXSAVE: no XGETBV, no state the system saves
            return f;
        unsigned lo = 0, hi = 0;
        asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // Bits 1 and 2 are the SSE and YMM state: lo = 7 gives ymm but not zmm.
        const bool ymm = (lo & 6) == 6, zmm = (lo & 0xe6) == 0xe6;  // and opmask, ZMM
        if (!(c & (1u << 28)) || !ymm)
            return f;
        f |= feature_avx;
        // Overwrites c, so the leaf 1 tests must come before it.
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return f;
        if (b & (1u << 5))
            f |= feature_avx2;
        if (zmm && (b & (1u << 16)))
            f |= feature_avx512f;
        if (zmm && (b & (1u << 30)))
            f |= feature_avx512bw;
        return f;
    }();
    return found;
}
