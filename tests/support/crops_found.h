// What the tables of faulty routines check of a run: a finding on exactly
// the crops the fault breaks, and the status that says so.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "plorvane/check.h"

// Every layout a check has.
inline constexpr int every_check_layout = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END | PLV_LAYOUT_TIGHT |
                                          PLV_LAYOUT_ODD | PLV_LAYOUT_ROWS | PLV_LAYOUT_BOTTOM_UP;

// Expects each record of c's last run to be a finding where breaks says its
// crop breaks (by its record: expected_area is the crop), the same elsewhere,
// and the status the run returned to say whether any is.
inline void expect_found_exactly(const plv_check* c, int status,
                                 const std::function<bool(const plv_record&)>& breaks)
{
    const plv_result* r = plv_check_result(c);
    ASSERT_NE(r, nullptr) << plv_check_error(c);
    bool any = false;
    for (std::size_t i = 0; i < r->record_count; ++i) {
        const plv_record& rec = r->records[i];
        const bool broken = breaks(rec);
        EXPECT_EQ(rec.result != PLV_OUTCOME_SAME, broken)
            << rec.expected << " " << rec.expected_area.width << "x" << rec.expected_area.height;
        any = any || broken;
    }
    EXPECT_EQ(status, any ? PLV_STATUS_FINDINGS : PLV_STATUS_PASS);
}
