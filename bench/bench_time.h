/* The benches' clock and their medians' order: a monotonic clock in
 * nanoseconds, and qsort's comparison of two of its readings. */
#ifndef PLORVANE_BENCH_TIME_H
#define PLORVANE_BENCH_TIME_H

#include <time.h>

static inline long long clock_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static inline int by_value(const void* a, const void* b)
{
    const long long x = *(const long long*)a, y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

#endif
