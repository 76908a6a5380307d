// A run's state in its thread: which check runs, and what a routine said
// from inside its call: the reason it stopped the run, or failed its call.
#pragma once

#include "check_types.h"

// The check whose run this thread is in.
extern constinit thread_local plv_check* running;
// A routine's plv_check_stop reason, for the run to report.
extern constinit thread_local char stop_reason[512];
extern constinit thread_local bool stopped;
// A routine's plv_check_fail reason, for its call's finding.
extern constinit thread_local char fail_reason[512];
