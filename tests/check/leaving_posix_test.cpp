// Leaving a call where only POSIX can: exit() from a routine, the signal
// mask a routine changes, a signal another process sends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "check_support.h"
#include "plorvane/check.h"

namespace {

// Runs body in a child process with its standard error in a file; returns
// the status waitpid gives and what it wrote there.
int in_child(void (*body)(), std::string& err)
{
    char name[] = "/tmp/plorvane-child-XXXXXX";
    const int fd = mkstemp(name);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        dup2(fd, 2);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    err.clear();
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        err.append(buffer, std::size_t(n));
    close(fd);
    unlink(name);
    return status;
}

TEST(CheckLeaving, ExitInARoutineNeverEndsTheProcessAsAPass)
{
    std::string err;
    const int status = in_child(
        [] {
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            plv_check_run(
                check,
                [](const plv_source_view* s, plv_view* t, void* c) {
                    if (s->x == 2 && s->width == 640 - 2 - 3)
                        std::exit(0);
                    copy(s, t, c);
                },
                nullptr, nullptr);
            _exit(0);  // not reached: the run never returns
        },
        err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err, "libplorvane: the routine of check tst called exit(0) on tst_2_3, aligned "
                   "layout: the process ends with status 1\n");
    // exit() outside a routine is the program's own, as before.
    const int own = in_child(
        [] {
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            plv_check_run(check, copy, nullptr, nullptr);
            std::exit(0);
        },
        err);
    EXPECT_TRUE(WIFEXITED(own) && WEXITSTATUS(own) == 0) << own << err;
    EXPECT_EQ(err, "");
}

TEST(CheckLeaving, TheSignalMaskIsPutBackAfterEachCall)
{
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_run(
                  check,
                  [](const plv_source_view* s, plv_view* t, void* c) {
                      sigset_t usr1;
                      sigemptyset(&usr1);
                      sigaddset(&usr1, SIGUSR1);
                      pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
                      copy(s, t, c);
                  },
                  nullptr, nullptr),
              PLV_STATUS_PASS);
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGUSR1), sigismember(&before, SIGUSR1));
    plv_check_free(check);
}

// SIGUSR1 sent by another process while a routine runs: the default action,
// as without the check; the routine's own would be a finding.
TEST(CheckLeaving, ASignalFromAnotherProcessKeepsItsMeaning)
{
    std::string err;
    const int status = in_child(
        [] {
            signal(SIGUSR1, SIG_DFL);
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            plv_check_run(
                check,
                [](const plv_source_view* s, plv_view* t, void* c) {
                    if (s->x == 1) {
                        const pid_t me = getpid();
                        if (fork() == 0) {
                            kill(me, SIGUSR1);
                            _exit(0);
                        }
                        for (int i = 0; i < 2000; ++i)
                            usleep(1000);
                    }
                    copy(s, t, c);
                },
                nullptr, nullptr);
            _exit(3);
        },
        err);
    ASSERT_TRUE(WIFSIGNALED(status)) << status << err;
    EXPECT_EQ(WTERMSIG(status), SIGUSR1);
}

}  // namespace
