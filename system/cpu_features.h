// The processor's vector instruction sets that a program may use here, a bit
// each: what the processor has (cpuid) and, from AVX on, what the system
// saves and restores for it (XGETBV). On other processors, none of these.
#pragma once

enum processor_feature {
    feature_sse2 = 1,
    feature_ssse3 = 2,
    feature_sse41 = 4,
    feature_avx = 8,
    feature_avx2 = 16,
    feature_avx512f = 32,
    feature_avx512bw = 64,
    feature_all = 127
};

// The features found once, a bit each.
int processor_features();

// A feature's name: "SSE2", "AVX-512F"; nullptr for no one bit.
const char* feature_name(int feature);
