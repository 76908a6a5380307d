// measure PROGRAM [ARG...]: runs PROGRAM with its output thrown away and prints
// its wall time in nanoseconds, its peak resident memory in KiB and its exit
// status; a program that did not exit (a signal) is a failure. Being small,
// it keeps its own memory out of the child's peak, as a Python parent would not.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: measure PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
        std::perror("measure");
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status)) {
        std::fprintf(stderr, "measure: %s did not exit\n", argv[1]);
        return 1;
    }
    const long long ns = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    std::printf("%lld %ld %d\n", ns, usage.ru_maxrss, WEXITSTATUS(status));
    return 0;
}
