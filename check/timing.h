// A timing: the check's routines and the reference called in samples of many
// calls on every crop in every layout, laid out as a run lays them out and
// watched as a run watches them, each side's samples in turn; the medians,
// spreads and speed-ups of each crop and layout into c.speed.
#pragma once

#include <string>

#include "base/failure.h"
#include "check_types.h"

// The time options as the caller's size covers them, checked; else why not.
failure take_time_options(const plv_time_options* given, plv_time_options& t);

// Times c.routines against reference (nullptr: a plain copy) as t says, into
// c.speed (left_out: the variants not run, in words, or ""); fails with the
// trouble: options refused, a call that faulted, threw, failed or stopped,
// out of memory. The caller watches (begin_watching) and frees the buffers.
failure time_crops(plv_check& c, plv_routine* reference, void* context, const plv_time_options& t,
                   const std::string& left_out);
