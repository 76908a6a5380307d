/*
 * Gives each thread its own run state, initially idle.
 */
#include "run_state.h"

constinit thread_local plv_check* running = nullptr;
constinit thread_local char stop_reason[512] = {};
// Once set, run_crops fails with stop_reason.
constinit thread_local bool stopped = false;
constinit thread_local char fail_reason[512] = {};
