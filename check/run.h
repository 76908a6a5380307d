// A run of a check: the reference's output of every crop, the routine
// called on each crop in every layout asked for, each call judged, each crop
// decided, the records made into the one result. And the run's state in its
// thread: which check runs, where its call is, how a routine stopped it, and
// the recovery of a run that a jump out of a routine left.
#pragma once

#include <string>

#include "base/failure.h"
#include "check_types.h"

// The check whose run this thread is in.
extern constinit thread_local plv_check* running;
// A routine's plv_check_stop reason, for the run to report.
extern constinit thread_local char stop_reason[512];
extern constinit thread_local bool stopped;
// A routine's plv_check_fail reason, for its call's finding.
extern constinit thread_local char fail_reason[512];

// At every entry: a run this thread left by a jump is ended, its handlers
// put back, its buffers freed, and its check says so. A run is under way
// here only from inside its routine's call, told by the call's own frame.
void recover_abandoned();

// exit() from inside a routine's call: said on standard error, as nothing
// else reaches the user, and the process ends with a failure status.
[[noreturn]] void exit_in_routine(int status);

// Runs the check of c.routines, each its own set, against the one
// reference, c.result its result (left_out: the words of variants not run,
// for the checked line, or ""); fails with the trouble (bad options, no
// routine, the reference's fault, a stop, out of memory). The reference runs
// once a crop, for every routine. The caller watches (begin_watching) and
// frees the buffers after.
failure run_crops(plv_check& c, plv_routine* reference, void* context, const std::string& left_out);

// Frees a run's buffers and working memory.
void free_run_buffers(plv_check& c);
