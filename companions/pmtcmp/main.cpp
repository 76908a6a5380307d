// pmtcmp: compares two pictures, or two folders of them, index by index, in the
// coordinates of their source picture, and says where they differ. Status as
// cmp's: 0 all the same, 1 some differ or are missing, 2 trouble.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "companions/common/any_picture.h"
#include "companions/common/command_line.h"
#include "companions/common/file_io.h"
#include "companions/common/png_files.h"
#include "compare.h"
#include "crop_table.h"
#include "imagefiles/platform.h"

namespace {

const char program[] = "pmtcmp";
const char usage_text[] =
    "usage: pmtcmp [OPTIONS] EXPECTED ACTUAL\n"
    "       pmtcmp [OPTIONS] EXPECTED_DIR ACTUAL_DIR\n"
    "Compares two pictures (PMT, DJP or PNG) pixel by pixel, by palette index, where\n"
    "they lie in their source picture; with two folders, every PMT in EXPECTED_DIR\n"
    "with the .pmt, .png or .djp of the same name in ACTUAL_DIR.\n"
    "  --diff OUT      write a PNG of the compared area, differences in magenta\n"
    "                  (with folders: OUT is a folder, one PNG per differing pair)\n"
    "  --ignore-palette  compare the pixels only\n"
    "  -s, --quiet     print nothing; the status tells\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "Exit status: 0 the same, 1 some differ or are missing, 2 trouble.\n";

enum { status_same = 0, status_differ = 1, status_trouble = 2 };

bool quiet = false;
bool with_palette = true;
const char* diff_name = nullptr;

const option_row options[] = {
    {"quiet", 's', false, [](const char*) { return quiet = true, std::string(); }},
    {"ignore-palette", 0, false, [](const char*) { return with_palette = false, std::string(); }},
    {"diff", 0, true, [](const char* v) { return diff_name = v, std::string(); }},
};

bool write_difference(const std::string& name, const picture& e, const picture& a,
                      const comparison& c)
{
    const std::vector<std::uint8_t> rgb = difference_picture(e, a, c);
    png_layout layout;
    layout.width = c.compared.width;
    layout.height = c.compared.height;
    layout.kind = png_rgb;
    layout.pixels = rgb.data();
    layout.has_origin = true;
    layout.x = int(c.compared.x);  // one of the pictures' own origins
    layout.y = int(c.compared.y);
    std::vector<std::uint8_t> png;
    std::string problem = encode_png(layout, png);
    if (problem.empty())
        problem = write_whole_output(name.c_str(), png);
    if (problem.empty())
        return true;
    report_failure(name, problem);
    return false;
}

picture expected, actual;

// Compares one pair and reports a difference. diff_out: where the difference
// picture goes, or "" for none; always_diff: write it even when they are the same.
int compare_pair(const std::string& e_name, const std::string& a_name, const std::string& diff_out,
                 bool always_diff)
{
    if (!load_picture(e_name, expected, {.notes = !quiet}) ||
        !load_picture(a_name, actual, {.notes = !quiet}))
        return status_trouble;
    const comparison c = compare_pictures(expected, actual, with_palette);
    int status = c.same() ? status_same : status_differ;
    if (!c.same() && !quiet)
        std::printf("%s %s: %s\n", e_name.c_str(), a_name.c_str(), describe(c).c_str());
    if (!diff_out.empty() && c.geometry.empty() && (always_diff || !c.same()) &&
        !write_difference(diff_out, expected, actual, c))
        status = status_trouble;
    return status;
}

// name in dir, as the user would write it ("." left out).
std::string joined(const std::string& dir, const std::string& name)
{
    if (dir == ".")
        return name;
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The names of the PMT files in dir, sorted; false when it cannot be listed.
bool list_pmt_files(const char* dir, std::vector<std::string>& names)
{
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pmt") == 0 &&
            kind_of_file(joined(dir, name).c_str()) == regular_file)
            names.push_back(name);
    }
    if (error) {
        report_failure(dir, error.message());
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

int compare_folders(const char* e_dir, const char* a_dir)
{
    if (diff_name && kind_of_file(diff_name) != directory_file) {
        report_failure(diff_name, "not a folder, which --diff needs with two folders");
        return status_trouble;
    }
    std::vector<std::string> names;
    if (!list_pmt_files(e_dir, names))
        return status_trouble;
    std::map<char, int> tally;  // crops by their mark
    std::map<std::string, std::map<std::pair<int, int>, char>> sets;
    for (const std::string& name : names) {
        const std::string stem = name.substr(0, name.size() - 4);
        std::vector<std::string> candidates;
        for (const char* extension : {".pmt", ".png", ".djp"}) {
            const std::string candidate = joined(a_dir, stem + extension);
            if (kind_of_file(candidate.c_str()) != no_file)
                candidates.push_back(candidate);
        }
        char mark = mark_trouble;
        if (candidates.empty()) {
            mark = mark_missing;
            if (!quiet)
                std::printf("%s: missing: no %s.pmt, .png or .djp\n", joined(e_dir, name).c_str(),
                            joined(a_dir, stem).c_str());
        } else if (candidates.size() > 1) {
            std::string all = candidates[0];
            for (std::size_t i = 1; i < candidates.size(); ++i)
                all += (i + 1 == candidates.size() ? " and " : ", ") + candidates[i];
            report_failure(joined(e_dir, name).c_str(),
                           "more than one file to compare it with: " + all);
        } else {
            const std::string diff_out =
                diff_name ? joined(diff_name, stem + ".png") : std::string();
            const int status = compare_pair(joined(e_dir, name), candidates[0], diff_out, false);
            mark = status == status_same     ? mark_same
                   : status == status_differ ? mark_differs
                                             : mark_trouble;
        }
        ++tally[mark];
        std::string prefix;
        int m = 0, k = 0;
        if (crop_set_name(name, prefix, m, k))
            sets[prefix][{m, k}] = mark;
    }
    if (!quiet) {
        for (const auto& [prefix, marks] : sets)
            std::fputs(crop_table(prefix, marks).c_str(), stdout);
        const int differ = tally[mark_differs];
        std::printf("%zu compared: %d same, %d %s, %d missing", names.size(), tally[mark_same],
                    differ, differ == 1 ? "differs" : "differ", tally[mark_missing]);
        if (tally[mark_trouble])
            std::printf(", %d unreadable", tally[mark_trouble]);
        std::printf("\n");
    }
    if (tally[mark_trouble])
        return status_trouble;
    return tally[mark_differs] || tally[mark_missing] ? status_differ : status_same;
}

int run(int argc, char** argv)
{
    const char* names[2];
    const command_line syntax{program, usage_text, 2, "needs EXPECTED and ACTUAL", options};
    if (const int status = read_command_line(argc, argv, syntax, names); status >= 0)
        return status;

    const bool e_dir = kind_of_file(names[0]) == directory_file;
    const bool a_dir = kind_of_file(names[1]) == directory_file;
    int status = status_trouble;
    if (e_dir && a_dir)
        status = compare_folders(names[0], names[1]);
    else if (e_dir || a_dir)
        report_failure(names[e_dir ? 0 : 1], "a folder, to be compared only with another folder");
    else
        status = compare_pair(names[0], names[1], diff_name ? diff_name : "", true);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report_failure("standard output", std::strerror(errno));
        return status_trouble;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 2); }
