// The signals that interrupt a run: catching them, holding them back over a
// step that must not be cut in two, and ending the process as they would. One
// implementation per system: interrupts_posix.cpp, interrupts_windows.cpp.
#pragma once

// Has handler run on each signal that ends a process by default and can be
// caught (SIGINT and SIGTERM; where there are, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM and SIGPROF), except one that the
// process was started with ignored, which stays ignored (as under nohup).
void catch_interrupts(void (*handler)(int));

// Ends what catch_interrupts began, for a process about to exit with no file
// to remove: on Windows a console's Ctrl-C is then ignored, since a handler
// started while the process exits can keep it from ending (seen under Wine);
// nothing elsewhere, where a signal then ends the process as it would anyway.
void stop_catching_interrupts();

// Makes a file-size limit (RLIMIT_FSIZE) a write failure, EFBIG, like a full
// disk, instead of a signal that ends the process; nothing where there is none.
void fail_writes_past_file_size_limit();

// Holds back the interrupts that catch_interrupts catches until
// release_interrupts, so that a step such as creating a file and marking it as
// the process's own is never cut in two. Not nested.
void hold_interrupts();
void release_interrupts();

// Keeps the signals that catch_interrupts catches away from the calling thread,
// a worker, so that they reach the thread that holds and releases them
// (POSIX); nothing where a handler runs on a thread of its own (Windows).
void keep_interrupts_off_this_thread();

// Ends the process by signal sig, as its default action does, from a handler
// of that signal.
[[noreturn]] void die_of_signal(int sig);
