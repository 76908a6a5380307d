// A run of a check: the reference's output of every crop, the routine
// called on each crop in every layout asked for, each call judged, each crop
// decided, the records made into the one result. And, beside the run's
// state in its thread (run_state.h), where its call is and the recovery of a
// run that a jump out of a routine left.
#pragma once

#include <string>
#include <vector>

#include "base/failure.h"
#include "check_types.h"
#include "run_state.h"

// At every entry: a run this thread left by a jump is ended, its handlers
// put back, its buffers freed, and its check says so. A run is under way
// here only from inside its routine's call, told by the call's own frame.
void recover_abandoned();

// The call this thread makes now, for the words of a run left by a jump or
// ended by exit(): its crop, layout, whether the reference's, the routine's
// index in c.routines.
void note_calling(const crop_indices& crop, bool with_rows, int layout, bool reference,
                  int routine);

// exit() from inside a routine's call: said on standard error, as nothing
// else reaches the user, and the process ends with a failure status.
[[noreturn]] void exit_in_routine(int status);

// Whether c can run its routines against reference: its options and
// picture taken, each routine given, a reference where a plain copy cannot
// stand for one.
failure runnable(const plv_check& c, plv_routine* reference);

// Every call of a crop the options ask for: each layout, and in those placed
// by x each target alignment.
std::vector<run_place> run_places(const plv_options& o);

// Counts a crop whose call in layout the routine's requirements left out,
// and why, in c.left_out.
void add_left_out(plv_check& c, int layout, const std::string& why);

// "; left out by the routine's requirements: the tight layout for 48 of 64
// crops (a stride that is a multiple of 4), the bottom-up layout for every
// crop (no negative stride)", or "", of c.left_out.
std::string left_out_words(const plv_check& c);

// Runs the check of c.routines, each its own set, against the one
// reference, c.result its result (left_out: the words of variants not run,
// for the checked line, or ""); fails with the trouble (bad options, no
// routine, the reference's fault, a stop, out of memory). The reference runs
// once a crop, for every routine. The caller watches (begin_watching) and
// frees the buffers after.
failure run_crops(plv_check& c, plv_routine* reference, void* context, const std::string& left_out);

// Frees a run's buffers and working memory.
void free_run_buffers(plv_check& c);
