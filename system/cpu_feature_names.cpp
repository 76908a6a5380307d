/*
 * Turns a single feature bit into its fixed name; a combination such as 3, or 0, matches no case
 * and gives nullptr.
 */
#include "cpu_features.h"

const char* feature_name(int feature)
{
    switch (feature) {
    case feature_sse2:
        return "SSE2";
    case feature_ssse3:
        return "SSSE3";
    case feature_sse41:
        return "SSE4.1";
    case feature_avx:
        return "AVX";
    case feature_avx2:
        return "AVX2";
    case feature_avx512f:
        return "AVX-512F";
    case feature_avx512bw:
        return "AVX-512BW";
    default:
        return nullptr;
    }
}
