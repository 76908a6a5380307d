// The outputs of a check, each a function of its result alone, so that they
// agree on every record, set, count, rule and cause: the text a person reads,
// JSON Lines for scripts (one object per expected file, then with sets one
// per set, then one for the run) and JUnit XML for CI dashboards (a testsuite
// per set, PREFIX_m_k.EXT, with its rule and causes as properties; files in no
// set form one named "others"; a testcase per expected file). The names are
// documented in pmtcmp(1); scripts rely on them.
#pragma once

#include <string>

#include "crop_table.h"
#include "diagnosis/cause.h"
#include "diagnosis/outcome.h"
#include "plorvane/check.h"
#include "plorvane/result.h"

// What differs, in one line without names or line end: for example
// "393 pixels differ, first at (632, 5): 34, not 35, all in columns 632-632,
// rows 5-397", the actual picture's value first.
std::string describe_difference(const plv_record& r, const plv_detail& detail = blank_detail());

// What an in-process check found, in one line: the fault, the overrun or the
// change of the source, else describe_difference.
std::string describe_finding(const plv_record& r, const plv_detail& detail = blank_detail());

// A touch of a guard page in words, without "fault: ": "reading the source 4
// bytes past row 0's end only, on the inaccessible page after it", "writing
// the target 1 byte past its end, on an inaccessible page".
std::string touch_words(const plv_record& r, const plv_detail& detail = blank_detail());

// The caption of a record's view: "EXPECTED ACTUAL: " and its cause, else
// what differs, or "the same".
std::string view_caption(const plv_record& r, const plv_detail& detail = blank_detail());

// The text's lines of a record: a pair that differs names both files, says
// what differs, and gives its cause on a second line; a missing file says so;
// "" for the rest.
std::string record_lines(const plv_record& r, const plv_detail& detail = blank_detail());

// The lines after a set's table: its rule and its causes by count, the most
// frequent first; "" when no crop differs.
std::string rule_lines(const plv_set& set);
// The rule's words: describe_rule's, and for an in-process set what its
// crops came to ("all 64 fault", "width % 16 != 0; 63 fault, 1 same").
std::string rule_text(const plv_set& set);
// Its causes alone: "tail 48, shift 2", or "".
std::string causes_text(const plv_set& set);

// A record's result as scripts and pages name it: "same", "differs",
// "missing", "unreadable", "overrun", "fault", "source_changed".
const char* result_name(int result);

// A record's mark in a set's table.
crop_mark mark_of(int result);

// The files of the expected folder left out, in words: "left out 1 PNG file
// that is no expected picture: x.png", "left out 2 PNG files that are no
// expected pictures, such as x.png".
std::string left_out_text(const plv_result& result);

// The count line, without its line end: "64 expected: 60 same, 3 differ, 1 missing".
std::string count_line(const plv_counts& totals);

// The whole text: every record's lines; with_sets, each set's table and rule
// lines, and the count line.
std::string text_report(const plv_result& result);

std::string json_report(const plv_result& result);
// A JSON string of text: valid UTF-8, control characters escaped.
std::string json_quoted(const std::string& text);
std::string junit_report(const plv_result& result);

// A run that ended in trouble, in a format (0 text, 1 JSON, 2 JUnit): the
// text "trouble: REASON", a JSON record whose result is "trouble", a JUnit
// testsuite whose one testcase has an error with the reason. name is the
// set's.
std::string trouble_json(const std::string& reason, const std::string& name);
std::string trouble_junit(const std::string& reason, const std::string& name);
std::string trouble_report(const std::string& reason, const std::string& name, int format);

// A timing's report (plorvane/check.h), in a format: PLV_FORMAT_TEXT a table
// with the variants side by side and each variant's summary, PLV_FORMAT_JSON
// one object, PLV_FORMAT_CSV a header and a line a timing, PLV_FORMAT_HTML a
// page of its own.
std::string speed_report(const plv_speed& speed, int format);
