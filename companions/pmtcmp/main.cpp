// pmtcmp: compares two pictures, or two folders of them, index by index, in the
// coordinates of their source picture, and says where they differ. Status as
// cmp's: 0 all the same, 1 some differ or are missing, 2 trouble. Nothing
// compared is trouble, and no output is ever written over an input.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cause.h"
#include "companions/common/any_picture.h"
#include "companions/common/command_line.h"
#include "companions/common/file_io.h"
#include "companions/common/png_files.h"
#include "compare.h"
#include "crop_table.h"
#include "imagefiles/platform.h"
#include "results.h"
#include "set_rule.h"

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
    "  --ignore-palette  compare the pixels only\n"
    "  --json          JSON Lines on stdout instead of the text (see pmtcmp(1))\n"
    "  --junit FILE    also write the results as JUnit XML to FILE\n"
    "  -s, --quiet     print nothing; the status tells\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "Exit status: 0 the same, 1 some differ or are missing, 2 trouble.\n";

enum { status_same = 0, status_differ = 1, status_trouble = 2 };

bool quiet = false;
bool as_json = false;
bool with_palette = true;
const char* diff_name = nullptr;
bool diff_area = false;  // --diff draws the whole compared area, as before the view
const char* junit_name = nullptr;
placing at;
std::FILE* report = stdout;  // the reports; stderr when the difference picture goes to stdout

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

std::string parse_at(const char* value)
{
    const std::string text = value;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || !read_place(text.substr(0, comma), at.x) ||
        !read_place(text.substr(comma + 1), at.y))
        return "'" + text + "' is no place: give X,Y, whole numbers from -2147483647 to 2147483647";
    at.given = true;
    return "";
}

const option_row options[] = {
    {"quiet", 's', false, [](const char*) { return quiet = true, std::string(); }},
    {"ignore-palette", 0, false, [](const char*) { return with_palette = false, std::string(); }},
    {"diff", 0, true, [](const char* v) { return diff_name = v, std::string(); }},
    {"diff-area", 0, false, [](const char*) { return diff_area = true, std::string(); }},
    {"at", 0, true, parse_at},
    {"json", 0, false, [](const char*) { return as_json = true, std::string(); }},
    {"junit", 0, true, [](const char* v) { return junit_name = v, std::string(); }},
};

// Whether the text goes out: not with -s, and not when JSON takes its place.
bool text() { return !quiet && !as_json; }

// A note that repeats from file to file in folder mode is said once, at the
// end, with how many files it concerns.
struct repeated_note {
    std::string first;  // the first file it concerns
    int files = 0;
};
std::map<std::string, repeated_note> folder_notes;
bool in_folders = false;

void note_of(const std::string& name, const std::string& note)
{
    if (note.empty() || quiet)
        return;
    if (!in_folders) {
        report_note(name, note);
        return;
    }
    repeated_note& n = folder_notes[note];
    if (n.files++ == 0)
        n.first = name;
}

void say_folder_notes()
{
    for (const auto& [note, n] : folder_notes)
        report_note(n.first, n.files == 1 ? note
                                          : note + " (and in " + std::to_string(n.files - 1) +
                                                " more " + (n.files == 2 ? "file" : "files") + ")");
}

int status_of(crop_mark mark)
{
    switch (mark) {
    case mark_same:
        return status_same;
    case mark_differs:
    case mark_missing:
        return status_differ;
    case mark_trouble:
        break;
    }
    return status_trouble;
}

picture expected, actual;  // the pair being compared: memory for one pair at a time

bool write_difference(const std::string& name, const comparison& c)
{
    png_layout layout;
    layout.kind = png_rgb;
    std::vector<std::uint8_t> rgb;
    if (diff_area) {
        rgb = difference_picture(expected, actual, c);
        layout.width = c.compared.width;
        layout.height = c.compared.height;
        layout.has_origin = true;
        layout.x = int(c.compared.x);  // one of the pictures' own origins
        layout.y = int(c.compared.y);
    } else {
        difference_view view = view_of_differences(expected, actual, c);
        rgb = std::move(view.rgb);
        layout.width = view.width;
        layout.height = view.height;
    }
    layout.pixels = rgb.data();
    std::vector<std::uint8_t> png;
    std::string problem = encode_png(layout, png);
    if (problem.empty())
        problem = write_whole_output(name.c_str(), png);
    if (problem.empty())
        return true;
    report_failure(name, problem);
    return false;
}

// Says why a picture with no origin of its own cannot be placed.
void no_place_failure(const std::string& e_name, const std::string& a_name, const comparison& c)
{
    const bool is_expected = c.no_place == expected_unplaced;
    const std::string& loose = is_expected ? e_name : a_name;
    const std::string& other = is_expected ? a_name : e_name;
    report_failure(loose, "has no origin of its own (no oFFs chunk) and is smaller than " + other +
                              ", so where it lies is not known; " +
                              (is_expected ? "compare it as ACTUAL, placed with --at X,Y"
                                           : "give its place with --at X,Y"));
}

// The record of an expected file that could not be compared, the reason the
// last failure said.
pair_record unreadable(const std::string& e_name, const std::string& a_name = "")
{
    pair_record r;
    r.expected = e_name;
    r.actual = a_name;
    r.reason = last_failure_reason();
    return r;
}

// Loads and compares one pair, and says how they differ and why, likely.
pair_record compare_pair(const std::string& e_name, const std::string& a_name, bool regular_only)
{
    std::string e_note, a_note;
    if (!load_picture(e_name, expected, {.regular_only = regular_only, .note = &e_note}) ||
        !load_picture(a_name, actual, {.regular_only = regular_only, .note = &a_note}))
        return unreadable(e_name, a_name);
    note_of(e_name, e_note);
    note_of(a_name, a_note);
    pair_record out;
    out.expected = e_name;
    out.actual = a_name;
    comparison& c = out.c;
    c = compare_pictures(expected, actual, with_palette, at);
    if (c.no_place != place_known) {
        no_place_failure(e_name, a_name, c);
        return unreadable(e_name, a_name);
    }
    out.mark = c.same() ? mark_same : mark_differs;
    if (c.same())
        return out;
    // The cause is looked for only where it is said (not with -s).
    if (c.geometry.empty() && c.pixels && !quiet) {
        out.has_cause = true;
        out.why = find_cause(expected, actual, c);
    }
    out.report = e_name + " " + a_name + ": " + describe(c) + "\n";
    if (out.has_cause)
        out.report += "  cause: " + describe(out.why, c.compared.width) + "\n";
    if (text())
        std::fputs(out.report.c_str(), report);
    return out;
}

// Marks the record as a crop of a set when the expected file's name says so.
void place_in_set(pair_record& r, const std::string& name)
{
    std::string extension;
    r.in_set = crop_set_name(name, r.set, extension, r.m, r.k);
}

// Writes the JUnit XML of the run, when asked for. Returns false, having said why.
bool write_junit(const std::vector<pair_record>& records)
{
    if (!junit_name)
        return true;
    const std::string xml = junit_xml(records);
    const std::string problem = write_whole_output(
        junit_name, reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
    if (problem.empty())
        return true;
    report_failure(junit_name, problem);
    return false;
}

// Whether the output name is one of the inputs; says so.
bool onto_input(const char* out, const std::vector<std::string>& inputs)
{
    if (!out || std::strcmp(out, "-") == 0)
        return false;
    for (const std::string& input : inputs)
        if (same_file(out, input.c_str())) {
            report_failure(out, "is an input; it is left as it is");
            return true;
        }
    return false;
}

int compare_files(const char* e_name, const char* a_name)
{
    if (onto_input(diff_name, {e_name, a_name}) || onto_input(junit_name, {e_name, a_name}))
        return status_trouble;
    pair_record pair = compare_pair(e_name, a_name, false);
    const std::string name = e_name;
    place_in_set(pair, name.substr(name.rfind('/') + 1));
    crop_mark mark = pair.mark;
    // The picture is drawn whenever the two fit, even when they are the same.
    if (diff_name && mark != mark_trouble && pair.c.geometry.empty() &&
        !write_difference(diff_name, pair.c))
        mark = mark_trouble;
    const std::vector<pair_record> records = {pair};
    if (as_json && !quiet)
        std::fputs((json_line(records[0]) + json_run_line(count(records))).c_str(), stdout);
    if (!write_junit(records))
        mark = mark_trouble;
    return status_of(mark);
}

// name in dir, as the user would write it ("." left out).
std::string joined(const std::string& dir, const std::string& name)
{
    if (dir == ".")
        return name;
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string kind_problem(file_kind kind, int error)
{
    switch (kind) {
    case directory_file:
        return std::strerror(EISDIR);
    case special_file:
        return "not a regular file (a device, a FIFO or a socket)";
    case no_file:
        return std::strerror(error);
    case regular_file:
        break;
    }
    return "";
}

// An expected picture: its name in EXPECTED_DIR and, when it is no regular
// file (or link to one), why it cannot be read.
struct expected_file {
    std::string name, problem;
};

// A file in ACTUAL_DIR to compare an expected picture with.
struct candidate {
    std::string path;
    file_kind kind;
    int error;
};

// An expected stem: its files in EXPECTED_DIR, and what ACTUAL_DIR has for it.
struct expected_stem {
    std::vector<expected_file> files;
    std::vector<candidate> matches;
};

// What EXPECTED_DIR holds: its .pmt and .png pictures by stem, and the rest.
struct expected_folder {
    std::map<std::string, expected_stem> stems;
    std::size_t others = 0;
    std::string other_example;
};

bool list_expected(const char* dir, expected_folder& found)
{
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (extension != ".pmt" && extension != ".png") {
            if (found.others++ == 0)
                found.other_example = name;
            continue;
        }
        errno = 0;
        const file_kind kind = kind_of_file(joined(dir, name).c_str());
        found.stems[name.substr(0, name.size() - 4)].files.push_back(
            {name, kind_problem(kind, errno)});
    }
    if (error) {
        report_failure(dir, error.message());
        return false;
    }
    for (auto& [stem, entry] : found.stems)
        std::sort(entry.files.begin(), entry.files.end(),
                  [](const expected_file& a, const expected_file& b) { return a.name < b.name; });
    return true;
}

std::vector<candidate> candidates_for(const char* a_dir, const std::string& stem)
{
    std::vector<candidate> found;
    for (const char* extension : {".pmt", ".png", ".djp"}) {
        const std::string path = joined(a_dir, stem + extension);
        errno = 0;
        const file_kind kind = kind_of_file(path.c_str());
        const int error = errno;
        // A name that cannot be looked at (a folder that cannot be searched, a
        // link loop) is the one trouble to report.
        if (kind == no_file && error != ENOENT)
            return {{path, kind, error}};
        if (kind != no_file)
            found.push_back({path, kind, error});
    }
    return found;
}

// Every input of a folder comparison: the expected files and their matches.
std::vector<std::string> inputs_of(const char* e_dir, const expected_folder& found)
{
    std::vector<std::string> inputs;
    for (const auto& [stem, entry] : found.stems) {
        for (const expected_file& f : entry.files)
            inputs.push_back(joined(e_dir, f.name));
        for (const candidate& c : entry.matches)
            inputs.push_back(c.path);
    }
    return inputs;
}

// Whether some existing difference picture of the run would be written over
// one of its inputs; says which.
bool diff_onto_input(const std::vector<std::string>& inputs, const expected_folder& found)
{
    for (const auto& [stem, entry] : found.stems) {
        const std::string out = joined(diff_name, stem + ".png");
        if (kind_of_file(out.c_str()) == no_file)
            continue;
        for (const std::string& input : inputs)
            if (same_file(out.c_str(), input.c_str())) {
                report_failure(out, "is the input " + input + "; it is left as it is");
                return true;
            }
    }
    return false;
}

// Compares one expected stem with its match in ACTUAL_DIR.
pair_record compare_stem(const char* e_dir, const char* a_dir, const std::string& stem,
                         const expected_stem& entry)
{
    const std::vector<expected_file>& files = entry.files;
    const std::vector<candidate>& found = entry.matches;
    const std::string e_path = joined(e_dir, files[0].name);
    if (files.size() > 1) {
        report_failure(e_path + " and " + joined(e_dir, files[1].name),
                       "two expected pictures of one name; keep one");
        return unreadable(e_path);
    }
    if (!files[0].problem.empty()) {
        report_failure(e_path, files[0].problem);
        return unreadable(e_path);
    }
    if (found.empty()) {
        pair_record missing;
        missing.expected = e_path;
        missing.mark = mark_missing;
        missing.report = e_path + ": missing: no " + joined(a_dir, stem) + ".pmt, .png or .djp\n";
        if (text())
            std::fputs(missing.report.c_str(), report);
        return missing;
    }
    if (found.size() > 1) {
        std::string all = found[0].path;
        for (std::size_t i = 1; i < found.size(); ++i)
            all += (i + 1 == found.size() ? " and " : ", ") + found[i].path;
        report_failure(e_path, "more than one file to compare it with: " + all);
        return unreadable(e_path);
    }
    if (found[0].kind == no_file) {  // a link loop, a folder that cannot be searched
        report_failure(found[0].path, std::strerror(found[0].error));
        return unreadable(e_path, found[0].path);
    }
    pair_record pair = compare_pair(e_path, found[0].path, true);
    if (pair.mark == mark_differs && diff_name && pair.c.geometry.empty() &&
        !write_difference(joined(diff_name, stem + ".png"), pair.c)) {
        pair.mark = mark_trouble;
        pair.reason = last_failure_reason();
    }
    return pair;
}

// One set's crops as compared, for its table and its rule.
struct crop_set {
    crop_marks marks;
    std::vector<crop_fact> facts;      // the crops compared
    std::map<cause_kind, int> causes;  // of those that differ in their pixels
};

// Whether some crop of the set differs, which is when it has a rule.
bool any_differs(const crop_set& set)
{
    return std::any_of(set.facts.begin(), set.facts.end(),
                       [](const crop_fact& f) { return f.differs; });
}

// The lines after a set's table: the rule behind the crops that differ, and
// their causes by count; nothing when none differs.
std::string rule_lines(const crop_set& set)
{
    if (!any_differs(set))
        return "";
    std::string lines = "rule: " + describe(find_rule(set.facts)) + "\n";
    if (set.causes.empty())
        return lines;
    std::vector<std::pair<cause_kind, int>> counts(set.causes.begin(), set.causes.end());
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    lines += "causes:";
    for (std::size_t i = 0; i < counts.size(); ++i)
        lines += std::string(i ? ", " : " ") + cause_name(counts[i].first) + " " +
                 std::to_string(counts[i].second);
    return lines + "\n";
}

int compare_folders(const char* e_dir, const char* a_dir)
{
    working_on(e_dir);
    if (diff_name) {
        if (kind_of_file(diff_name) != directory_file) {
            report_failure(diff_name, "not a folder, which --diff needs with two folders");
            return status_trouble;
        }
        if (same_file(diff_name, e_dir) || same_file(diff_name, a_dir)) {
            report_failure(diff_name, "is an input folder; it is left as it is");
            return status_trouble;
        }
    }
    expected_folder found;
    if (!list_expected(e_dir, found))
        return status_trouble;
    if (found.stems.empty()) {
        report_failure(e_dir,
                       "no PMT or PNG pictures to expect; " +
                           (found.others ? "it has " + std::to_string(found.others) +
                                               " other entries, such as " + found.other_example
                                         : std::string("it is empty")));
        return status_trouble;
    }
    // What ACTUAL_DIR has for each stem, looked up once.
    for (auto& [stem, entry] : found.stems)
        entry.matches = candidates_for(a_dir, stem);
    if (diff_name || junit_name) {
        const std::vector<std::string> inputs = inputs_of(e_dir, found);
        if ((diff_name && diff_onto_input(inputs, found)) || onto_input(junit_name, inputs))
            return status_trouble;
    }

    in_folders = true;
    std::map<std::pair<std::string, std::string>, crop_set> sets;  // by prefix and extension
    std::vector<pair_record> records;
    for (const auto& [stem, entry] : found.stems) {
        records.push_back(compare_stem(e_dir, a_dir, stem, entry));
        pair_record& pair = records.back();
        place_in_set(pair, entry.files[0].name);
        if (as_json && !quiet)
            std::fputs(json_line(pair).c_str(), stdout);
        if (!pair.in_set)
            continue;
        crop_set& set =
            sets[{pair.set, entry.files[0].name.substr(entry.files[0].name.size() - 4)}];
        set.marks[{pair.m, pair.k}] = pair.mark;
        if (pair.mark == mark_same || pair.mark == mark_differs)
            set.facts.push_back({pair.m, pair.k, pair.c.expected_area.x, pair.c.expected_area.width,
                                 pair.mark == mark_differs});
        if (pair.has_cause)
            ++set.causes[pair.why.kind];
    }
    say_folder_notes();
    const counts all = count(records);
    if (as_json && !quiet) {
        for (const auto& [name, set] : sets) {
            const set_rule rule = any_differs(set) ? find_rule(set.facts) : set_rule{};
            std::fputs(
                json_set_line(name.first, count(set.marks), any_differs(set) ? &rule : nullptr)
                    .c_str(),
                stdout);
        }
        std::fputs(json_run_line(all).c_str(), stdout);
    }
    const bool junit_written = write_junit(records);
    if (text()) {
        for (const auto& [name, set] : sets)
            std::fputs((crop_table(name.first, name.second, set.marks) + rule_lines(set)).c_str(),
                       report);
        std::fprintf(report, "%d compared: %d same, %d %s, %d missing", all.compared, all.same,
                     all.differ, all.differ == 1 ? "differs" : "differ", all.missing);
        if (all.unreadable)
            std::fprintf(report, ", %d unreadable", all.unreadable);
        std::fprintf(report, "\n");
    }
    if (all.same + all.differ == 0) {
        report_failure(a_dir, "no pair compared: the " + std::to_string(all.compared) +
                                  " pictures expected from " + e_dir +
                                  " are all missing or unreadable");
        return status_trouble;
    }
    if (all.unreadable || !junit_written)
        return status_trouble;
    return all.differ || all.missing ? status_differ : status_same;
}

int run(int argc, char** argv)
{
    const char* names[2];
    const command_line syntax{program, usage_text, 2, "needs EXPECTED and ACTUAL", options};
    if (const int status = read_command_line(argc, argv, syntax, names); status >= 0)
        return status;
    if (diff_name && std::strcmp(diff_name, "-") == 0)
        report = stderr;  // standard output carries the picture alone
    working_on(names[0]);

    file_kind kinds[2];
    int errors[2];
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        kinds[i] = kind_of_file(names[i]);
        errors[i] = errno;
    }
    int status = status_trouble;
    if (kinds[0] == directory_file && kinds[1] == directory_file) {
        status = compare_folders(names[0], names[1]);
    } else if (kinds[0] == directory_file || kinds[1] == directory_file) {
        // The argument at fault: the one that is missing, else the folder.
        const int other = kinds[0] == directory_file ? 1 : 0;
        if (kinds[other] == no_file && std::strcmp(names[other], "-") != 0)
            report_failure(names[other], std::strerror(errors[other]));
        else
            report_failure(names[1 - other], "a folder, to be compared only with another folder");
    } else {
        status = compare_files(names[0], names[1]);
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
