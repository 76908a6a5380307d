// pmtcmp: compares two pictures, or two folders of them, index by index, in the
// coordinates of their source picture, and says where they differ. Status as
// cmp's: 0 all the same, 1 some differ or are missing, 2 trouble. Nothing
// compared is trouble, and no output is ever written over an input.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "companions/common/any_picture.h"
#include "companions/common/command_line.h"
#include "companions/common/file_io.h"
#include "diagnosis/cause.h"
#include "diagnosis/result_builder.h"
#include "folder_scan.h"
#include "picture/compare.h"
#include "png/png_files.h"
#include "report_folder.h"
#include "reports/reports.h"
#include "system/files.h"
#include "views/difference_view.h"

namespace {

const char program[] = "pmtcmp";
const char usage_text[] =
    "usage: pmtcmp [OPTIONS] EXPECTED ACTUAL\n"
    "       pmtcmp [OPTIONS] EXPECTED_DIR ACTUAL_DIR\n"
    "Compares two pictures (PMT, DJP or PNG) pixel by pixel, by palette index, where\n"
    "they lie in their source picture; with two folders, every PMT or PNG picture in\n"
    "EXPECTED_DIR with the .pmt, .png or .djp of the same stem in ACTUAL_DIR.\n"
    "  --at X,Y        place ACTUAL at column X, row Y of the source picture\n"
    "  --diff OUT      write a PNG of expected, actual and differences (magenta) side\n"
    "                  by side, cut to where they differ and magnified when small\n"
    "                  (with folders: OUT is a folder, one PNG per differing pair)\n"
    "  --diff-area     make --diff the whole compared area instead, with its oFFs\n"
    "  --html FOLDER   write a report to read in a browser: FOLDER/index.html, with\n"
    "                  the views of the pairs that differ beside it\n"
    "  --ignore-palette  compare the pixels only\n"
    "  --json          JSON Lines on stdout instead of the text (see pmtcmp(1))\n"
    "  --junit FILE    also write the results as JUnit XML to FILE\n"
    "  -s, --quiet     print nothing; the status tells\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "Exit status: 0 the same, 1 some differ or are missing, 2 trouble.\n";

enum { status_same = 0, status_differ = 1, status_trouble = 2 };

// What the command line asks for: set by the option table alone, then
// handed on as it is.
struct request {
    bool quiet = false;
    bool as_json = false;
    bool with_palette = true;
    const char* diff_name = nullptr;
    bool diff_area = false;  // --diff draws the whole compared area, as before the view
    const char* junit_name = nullptr;
    const char* html_name = nullptr;
    placing at;
    // Causes are looked for wherever an output shows them: not with -s alone.
    bool causes() const { return !quiet || junit_name || html_name; }
};
request asked;

// A whole number of 31 bits and a sign, as oFFs holds a place.
bool read_place(const std::string& text, long long& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(digits);
    if (value > 0x7FFFFFFF)
        return false;
    value = negative ? -value : value;
    return true;
}

failure parse_at(const char* value)
{
    const std::string text = value;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || !read_place(text.substr(0, comma), asked.at.x) ||
        !read_place(text.substr(comma + 1), asked.at.y))
        return "'" + text + "' is no place: give X,Y, whole numbers from -2147483647 to 2147483647";
    asked.at.given = true;
    return "";
}

const option_row options[] = {
    {"quiet", 's', false, [](const char*) { return asked.quiet = true, failure(); }},
    {"ignore-palette", 0, false, [](const char*) { return asked.with_palette = false, failure(); }},
    {"diff", 0, true, [](const char* v) { return take_name(v, asked.diff_name); }},
    {"diff-area", 0, false, [](const char*) { return asked.diff_area = true, failure(); }},
    {"at", 0, true, parse_at},
    {"json", 0, false, [](const char*) { return asked.as_json = true, failure(); }},
    {"junit", 0, true, [](const char* v) { return take_name(v, asked.junit_name); }},
    {"html", 0, true, [](const char* v) { return take_name(v, asked.html_name); }},
};

// Reads a picture as read_picture does, but a DJP cut short is trouble: a
// verdict may not rest on pixels that are not in the file.
failure read_whole_picture(const std::string& name, picture& p, std::string& note,
                           const load_options& how)
{
    failure problem = read_picture(name, p, note, how);
    if (!problem && p.missing)
        problem = "a DJP cut short by " + std::to_string(p.missing) +
                  (p.missing == 1 ? " byte" : " bytes") + "; what it lacks cannot be compared";
    return problem;
}

// The pair being compared: memory for one pair at a time, reused.
struct pair_pictures {
    picture expected, actual;
    encoded_view view;  // the pair's view, where --diff drew it (not its whole area)
    bool has_view = false;
};

// Which files may be read: any (a single pair: standard input, a FIFO), or
// regular files alone (a folder's, where anything else would block or lie).
enum class readable { any_file, regular_only };
// When a pair's --diff picture is drawn: whenever the two fit (a single
// pair), or only when they differ (a folder's).
enum class draw_diff { when_fit, when_differ };

// Writes the difference picture of a pair whose rectangles fit; the view,
// not the whole area, is kept with the pair for the report too.
failure write_difference(const request& s, const std::string& name, pair_pictures& pair,
                         const outcome& o)
{
    if (s.diff_area) {
        std::vector<std::uint8_t> png;
        int width = 0, height = 0;
        const failure problem =
            encode_view(pair.expected, pair.actual, o.record,
                        view_caption(record_with_strings(o), o.detail), true, png, width, height);
        return !problem ? write_whole_output(name.c_str(), png) : problem;
    }
    pair.view = encode_pair_view(pair.expected, pair.actual, o);
    pair.has_view = true;
    return pair.view.problem ? pair.view.problem : write_whole_output(name.c_str(), pair.view.png);
}

// Why a picture with no origin of its own cannot be placed, as an outcome.
void no_place(outcome& o, placing_trouble trouble)
{
    const bool is_expected = trouble == expected_unplaced;
    const std::string& loose = is_expected ? o.expected : o.actual;
    const std::string& other = is_expected ? o.actual : o.expected;
    o.record.result = PLV_OUTCOME_UNREADABLE;
    o.trouble_name = loose;
    o.reason = "has no origin of its own (no oFFs chunk) and is smaller than " + other +
               ", so where it lies is not known; " +
               (is_expected ? "compare it as ACTUAL, placed with --at X,Y"
                            : "give its place with --at X,Y");
}

// The outcome of one pair, and its difference picture written to diff_out
// (when not ""): always when the rectangles fit, or only when they differ.
struct pair_done {
    outcome o;
    failure diff_problem;  // why the picture could not be written
};

pair_done compare_pair(const request& s, const std::string& e_name, const std::string& a_name,
                       readable files, const std::string& diff_out, draw_diff when,
                       pair_pictures& pair, std::vector<file_note>& notes)
{
    pair_done done;
    pair.has_view = false;
    outcome& o = done.o;
    o.expected = e_name;
    o.actual = a_name;
    const load_options how{.regular_only = files == readable::regular_only, .by_index = true};
    for (const auto& [name, p] : {std::pair{&e_name, &pair.expected}, {&a_name, &pair.actual}}) {
        std::string note;
        const failure problem = read_whole_picture(*name, *p, note, how);
        if (problem) {
            o.trouble_name = *name;
            o.reason = problem.reason;
            return done;
        }
        if (!note.empty())
            notes.push_back({*name, note});
    }
    if (const placing_trouble trouble =
            compare_pictures(pair.expected, pair.actual, s.with_palette, o, s.at);
        trouble != place_known) {
        no_place(o, trouble);
        return done;
    }
    const plv_record& c = o.record;
    const bool same = !differs(o);
    o.record.result = same ? PLV_OUTCOME_SAME : PLV_OUTCOME_DIFFERS;
    if (!same && o.geometry.empty() && c.pixels && (s.causes() || !diff_out.empty())) {
        const plv_area& ea = c.expected_area;
        const plv_area& aa = c.actual_area;
        const plv_area& at = c.compared;
        find_cause({row_at(pair.expected, ea, at.x, at.y), std::size_t(pair.expected.width)},
                   {row_at(pair.actual, aa, at.x, at.y), std::size_t(pair.actual.width)}, 0,
                   o.record, o.detail);
    }
    if (!diff_out.empty() && o.geometry.empty() && (when == draw_diff::when_fit || !same))
        done.diff_problem = write_difference(s, diff_out, pair, o);
    return done;
}

// The outputs a run asks for, besides the text or JSON: the difference
// picture (or, with folders, one for each expected stem) and the XML.
std::vector<std::string> outputs_of(const request& s, const std::vector<std::string>& stems)
{
    std::vector<std::string> outputs;
    if (s.diff_name && stems.empty())
        outputs.push_back(s.diff_name);
    for (const std::string& stem : stems)
        outputs.push_back(joined(s.diff_name, stem + ".png"));
    if (s.junit_name)
        outputs.push_back(s.junit_name);
    if (s.html_name)
        for (const std::string& name : report_outputs(s.html_name))
            outputs.push_back(name);
    return outputs;
}

// Says a failure that ends the run, of the name it gives; returns the status.
int trouble_from(const failure& f)
{
    report_failure(f.name, f.reason);
    return status_trouble;
}

// Makes or checks --html's folder, before anything is compared.
failure report_folder_ready(const request& s)
{
    if (!s.html_name)
        return {};
    const failure problem = prepare_report_folder(s.html_name);
    return problem ? failure(s.html_name, problem.reason) : failure();
}

// Writes the outputs made from the result beside the text: the JUnit XML,
// then --html's page (its views were written as drawn). Returns each file
// not written, and why; after a lost XML, nothing more is written.
std::vector<failure> write_outputs(const request& s, const plv_result& result, report_views& views)
{
    if (s.junit_name) {
        const std::string xml = junit_report(result);
        if (const failure problem = write_whole_output(
                s.junit_name, reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()))
            return {{s.junit_name, problem.reason}};
    }
    return s.html_name ? write_report(result, views) : std::vector<failure>();
}

// Says what the result holds on standard error: each unreadable file with its
// reason and, unless quiet, the notes; then prints the text or the JSON.
void put_result(const request& s, const plv_result& result, std::FILE* report,
                const std::string& e_dir)
{
    for (std::size_t i = 0; i < result.record_count; ++i) {
        const plv_record& r = result.records[i];
        if (r.result == PLV_OUTCOME_UNREADABLE)
            report_failure(r.trouble_name, r.reason);
    }
    if (!s.quiet) {
        for (std::size_t i = 0; i < result.note_count; ++i) {
            const plv_note& n = result.notes[i];
            const int more = n.files - 1;
            report_note(n.name, more == 0
                                    ? n.text
                                    : std::string(n.text) + " (and in " + std::to_string(more) +
                                          " more " + (more == 1 ? "file" : "files") + ")");
        }
        if (result.left_out)
            report_note(e_dir, left_out_text(result));
        // Each escapes the names it holds (the text as a terminal shows them
        // harmlessly, one line each; JSON its own way).
        const std::string out = s.as_json ? json_report(result) : text_report(result);
        std::fputs(out.c_str(), report);
    }
}

// Puts the result and writes the outputs made from it; false when an output
// was lost, each said.
bool result_given(const request& s, const plv_result& result, std::FILE* report,
                  const std::string& e_dir, report_views& views)
{
    put_result(s, result, report, e_dir);
    const std::vector<failure> lost = write_outputs(s, result, views);
    for (const failure& f : lost)
        report_failure(f.name, f.reason);
    return lost.empty();
}

int compare_files(const request& s, const char* e_name, const char* a_name, std::FILE* report)
{
    if (const failure f = outputs_apart({e_name, a_name}, outputs_of(s, {})))
        return trouble_from(f);
    if (const failure f = report_folder_ready(s))
        return trouble_from(f);
    pair_pictures pair;
    std::vector<file_note> notes;
    // The picture is drawn whenever the two fit, even when they are the same.
    const pair_done done =
        compare_pair(s, e_name, a_name, readable::any_file, s.diff_name ? s.diff_name : "",
                     draw_diff::when_fit, pair, notes);
    report_views views;
    views.folder = s.html_name ? s.html_name : "";
    if (s.html_name)
        draw_report_view(views, 0, done.o, pair.expected, pair.actual,
                         pair.has_view ? &pair.view : nullptr);
    plv_result* result = make_result({done.o}, notes, {});
    if (done.diff_problem)
        report_failure(s.diff_name, done.diff_problem);
    const bool written = result_given(s, *result, report, "", views);
    const int outcome = result->records[0].result;
    free_result(result);
    if (done.diff_problem || !written || outcome == PLV_OUTCOME_UNREADABLE)
        return status_trouble;
    return outcome == PLV_OUTCOME_SAME ? status_same : status_differ;
}

// Every input of a folder comparison: the expected files and their matches.
std::vector<std::string> inputs_of(const folder_scan& scan)
{
    std::vector<std::string> inputs;
    for (const expected_picture& e : scan.expected) {
        inputs.push_back(e.path);
        for (const candidate& c : e.matches)
            inputs.push_back(c.path);
    }
    return inputs;
}

// The outcome of an expected picture that cannot be compared.
outcome trouble(const std::string& expected, const std::string& name, const std::string& reason,
                const std::string& actual = "")
{
    outcome o;
    o.expected = expected;
    o.actual = actual;
    o.trouble_name = name;
    o.reason = reason;
    return o;
}

// Compares one expected picture with its match in ACTUAL_DIR. Sets
// expected_loaded when pair.expected holds it after. A difference picture
// that could not be written is added to views_lost; the pair keeps its
// verdict.
outcome compare_expected(const request& s, const std::string& a_dir, const expected_picture& e,
                         pair_pictures& pair, std::vector<file_note>& notes, bool& expected_loaded,
                         std::vector<failure>& views_lost)
{
    expected_loaded = false;
    const std::vector<candidate>& found = e.matches;
    if (!e.problem.empty())
        return trouble(e.path, e.path, e.problem);
    if (found.empty()) {
        outcome missing;
        missing.expected = e.path;
        missing.record.result = PLV_OUTCOME_MISSING;
        missing.reason = "no " + joined(a_dir, e.stem) + ".pmt, .png or .djp";
        if (!e.other_case.empty())
            missing.reason += " (" + joined(a_dir, e.other_case) + " differs only in case)";
        return missing;
    }
    if (found.size() > 1) {
        std::string all = found[0].path;
        for (std::size_t i = 1; i < found.size(); ++i)
            all += (i + 1 == found.size() ? " and " : ", ") + found[i].path;
        return trouble(e.path, e.path, "more than one file to compare it with: " + all);
    }
    if (found[0].kind == no_file)  // a link loop, a folder that cannot be searched
        return trouble(e.path, found[0].path, std::strerror(found[0].error), found[0].path);
    const std::string diff_out = s.diff_name ? joined(s.diff_name, e.stem + ".png") : "";
    pair_done done = compare_pair(s, e.path, found[0].path, readable::regular_only, diff_out,
                                  draw_diff::when_differ, pair, notes);
    expected_loaded =
        done.o.record.result != PLV_OUTCOME_UNREADABLE || done.o.trouble_name != e.path;
    if (done.diff_problem)
        views_lost.push_back(
            {diff_out, "the difference picture could not be written: " + done.diff_problem.reason});
    return done.o;
}

// A note when the view beside an expected PMT does not show it as it is;
// the PMT is read here only when the comparison did not read it.
void check_view(const expected_picture& e, bool pmt_loaded, pair_pictures& pair,
                std::vector<file_note>& notes)
{
    std::string note;
    const load_options how{.regular_only = true, .by_index = true};
    failure problem = pmt_loaded ? failure() : read_picture(e.path, pair.expected, note, how);
    if (!problem)
        problem = read_whole_picture(e.view, pair.actual, note, how);
    std::string what;
    if (problem) {
        what = "it cannot be read: " + problem.reason;
    } else {
        outcome c;
        if (compare_pictures(pair.expected, pair.actual, false, c) != place_known ||
            !c.geometry.empty())
            what = "its geometry differs" + (c.geometry.empty() ? "" : ": " + c.geometry);
        else if (const long long n = c.record.pixels)
            what = std::to_string(n) + (n == 1 ? " pixel differs" : " pixels differ");
    }
    if (!what.empty())
        notes.push_back({e.view, "a view of " + e.path + ", not compared, and " + what});
}

int compare_folders(const request& s, const char* e_dir, const char* a_dir, std::FILE* report)
{
    working_on(e_dir);
    if (s.diff_name) {
        if (look_at_file(s.diff_name).kind != directory_file) {
            report_failure(s.diff_name, "not a folder, which --diff needs with two folders");
            return status_trouble;
        }
        if (same_file(s.diff_name, e_dir) || same_file(s.diff_name, a_dir)) {
            report_failure(s.diff_name, "is an input folder; it is left as it is");
            return status_trouble;
        }
    }
    if (s.html_name) {
        for (const char* other : {e_dir, a_dir, s.diff_name})
            if (other && same_file(s.html_name, other)) {
                report_failure(s.html_name, other == s.diff_name
                                                ? "is --diff's folder too; a report needs its own"
                                                : "is an input folder; it is left as it is");
                return status_trouble;
            }
    }
    folder_scan scan;
    if (const failure problem = scan_folders(e_dir, a_dir, scan); problem) {
        report_failure(e_dir, problem);
        return status_trouble;
    }
    if (scan.expected.empty()) {
        const int others = scan.others + scan.left_out;
        const std::string example = scan.others ? scan.other_example : scan.left_out_example;
        report_failure(e_dir, "no PMT or PNG pictures to expect; " +
                                  (others ? "it has " + std::to_string(others) +
                                                " other entries, such as " + example
                                          : std::string("it is empty")));
        return status_trouble;
    }
    std::vector<std::string> stems;
    if (s.diff_name)
        for (const expected_picture& e : scan.expected)
            stems.push_back(e.stem);
    if (const failure f = outputs_apart(inputs_of(scan), outputs_of(s, stems)))
        return trouble_from(f);
    if (const failure f = report_folder_ready(s))
        return trouble_from(f);

    // The pairs are compared in the result's order, so that each view is
    // drawn, numbered and written while its pair is at hand; the notes keep
    // the folder's order.
    const std::size_t count = scan.expected.size();
    std::vector<outcome> outcomes(count);
    for (std::size_t i = 0; i < count; ++i)
        outcomes[i].expected = scan.expected[i].path;
    const std::vector<std::size_t> order = result_order(outcomes);
    std::vector<std::vector<file_note>> notes_of(count);
    report_views views;
    views.folder = s.html_name ? s.html_name : "";
    pair_pictures pair;
    std::vector<failure> views_lost;
    for (std::size_t place = 0; place < count; ++place) {
        const std::size_t i = order[place];
        const expected_picture& e = scan.expected[i];
        bool loaded = false;
        outcomes[i] = compare_expected(s, a_dir, e, pair, notes_of[i], loaded, views_lost);
        if (s.html_name)
            draw_report_view(views, place, outcomes[i], pair.expected, pair.actual,
                             pair.has_view ? &pair.view : nullptr);
        if (!e.view.empty())
            check_view(e, loaded, pair, notes_of[i]);
    }
    std::vector<file_note> notes;
    for (const std::vector<file_note>& some : notes_of)
        notes.insert(notes.end(), some.begin(), some.end());
    plv_result* result = make_result(outcomes, notes,
                                     {.with_sets = true,
                                      .left_out = scan.left_out,
                                      .left_out_example = scan.left_out_example,
                                      .checked = ""});
    for (const failure& lost : views_lost)
        report_failure(lost.name, lost.reason);
    const bool written = result_given(s, *result, report, e_dir, views);
    const plv_counts all = result->totals;
    free_result(result);
    if (all.compared == 0) {
        report_failure(a_dir, "no pair compared: the " + std::to_string(all.expected) +
                                  " pictures expected from " + e_dir +
                                  " are all missing or unreadable");
        return status_trouble;
    }
    if (all.unreadable || !written || !views_lost.empty())
        return status_trouble;
    return all.differ || all.missing ? status_differ : status_same;
}

// With a name short: whether --diff took for its value a folder meant to be compared.
std::string diff_took_a_folder()
{
    const char* diff = asked.diff_name;
    if (!diff || std::strcmp(diff, "-") == 0 || look_at_file(diff).kind != directory_file)
        return "";
    return std::string("; --diff took '") + diff + "', a folder, as its value";
}

int run(int argc, char** argv)
{
    const char* names[2];
    const command_line syntax{program, usage_text,        2, "needs EXPECTED and ACTUAL",
                              options, diff_took_a_folder};
    if (const program_end end = read_command_line(argc, argv, syntax, names))
        return *end;
    const request s = asked;  // the options as read, handed on from here
    if (s.diff_area && !s.diff_name)
        return usage_error(syntax, "--diff-area: draws --diff's picture, and no --diff was given");
    if (s.html_name && std::strcmp(s.html_name, "-") == 0)
        return usage_error(syntax, "--html: writes a folder, and '-' is standard output");
    // Standard output carries the difference picture alone when it goes there:
    // the text or the JSON goes to standard error then.
    std::FILE* report = s.diff_name && std::strcmp(s.diff_name, "-") == 0 ? stderr : stdout;
    working_on(names[0]);

    const file_look looks[2] = {look_at_file(names[0]), look_at_file(names[1])};
    const file_kind kinds[2] = {looks[0].kind, looks[1].kind};
    int status = status_trouble;
    if (kinds[0] == directory_file && kinds[1] == directory_file) {
        status = compare_folders(s, names[0], names[1], report);
    } else if (kinds[0] == directory_file || kinds[1] == directory_file) {
        // The argument at fault: the one that is missing, else the folder.
        const int other = kinds[0] == directory_file ? 1 : 0;
        if (kinds[other] == no_file && std::strcmp(names[other], "-") != 0)
            report_failure(names[other], std::strerror(looks[other].error));
        else
            report_failure(names[1 - other], "a folder, to be compared only with another folder");
    } else {
        status = compare_files(s, names[0], names[1], report);
    }
    for (std::FILE* out : {stdout, stderr})
        if (std::fflush(out) != 0 || std::ferror(out)) {
            if (out == stdout)
                report_failure("standard output", std::strerror(errno));
            return status_trouble;
        }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 2); }
