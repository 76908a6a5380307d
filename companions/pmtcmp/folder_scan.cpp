/*
 * Decides which pictures of one folder are expected and finds the files of the same stem in
 * another. scan_folders sorts the entries by extension, then goes through the PMT files first,
 * because their stems and prefixes decide what becomes of each PNG. Each expected name is then
 * looked at and matched, and troubles are recorded in its entry for the caller to report. Only a
 * failure to list the expected folder fails the scan.
 */
#include "folder_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "companions/common/file_io.h"
#include "diagnosis/crop_names.h"
#include "png/png_files.h"

namespace {

// Returns what exists under the three extensions, whatever its kind; the caller treats none as
// missing and several as trouble. A name that cannot be looked at replaces everything found so
// far.
std::vector<candidate> candidates_for(const std::string& a_dir, const std::string& stem)
{
    std::vector<candidate> found;
    for (const char* extension : {".pmt", ".png", ".djp"}) {
        const std::string path = joined(a_dir, stem + extension);
        const auto [kind, error] = look_at_file(path.c_str());
        // A name that cannot be looked at (a folder that cannot be searched, a
        // link loop) is the one trouble to report.
        if (kind == no_file && error != ENOENT)
            return {{path, kind, error}};
        if (kind != no_file)
            found.push_back({path, kind, error});
    }
    return found;
}

// Whether the regular file at path is a PNG that pmtcmp made: its Software
// chunk comes right after the header, oFFs and no palette, so the first few
// KiB tell.
bool made_by_pmtcmp(const std::string& path)
{
    std::vector<std::uint8_t> start;
    bool longer = false;
    // Passing longer makes a PNG above 4096 bytes yield its start instead of failing. A file that
    // cannot be read counts as not made by pmtcmp, so it stays expected and its trouble shows up
    // later.
    return !read_whole_input(path.c_str(), 4096, start, &longer, true) &&
           png_software_is(start.data(), start.size(), "pmtcmp");
}

// ACTUAL_DIR's names by their lower case, for a missing match whose name is
// there in another case (on a system that tells cases apart).
std::map<std::string, std::string> names_by_case(const std::string& a_dir)
{
    std::map<std::string, std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(a_dir, error), end;
    // A listing error just ends the loop: the names serve a hint, so a partial map will do.
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // emplace keeps the first of several names that differ only in case.
        names.emplace(lower_case(name), name);
    }
    return names;
}

std::string extension_of(const std::string& name)
{
    // A bare ".pmt" has no stem and gives "". The case is kept, so "A.PMT" is counted among the
    // others.
    return name.size() > 4 ? name.substr(name.size() - 4) : "";
}

}  // namespace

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

// Adds to the counts in out without resetting them, so pass a fresh folder_scan.
failure scan_folders(const std::string& e_dir, const std::string& a_dir, folder_scan& out)
{
    std::vector<std::string> pmts, pngs;
    std::error_code error;
    std::filesystem::directory_iterator it(e_dir, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string extension = extension_of(name);
        if (extension == ".pmt")
            pmts.push_back(name);
        else if (extension == ".png")
            pngs.push_back(name);
        else if (out.others++ == 0)
            out.other_example = name;
    }
    // Covers both a folder that did not open and a listing that broke off midway.
    if (error)
        return error.message();
    // Directory order is unspecified; sorting makes the left-out example the first by name.
    std::sort(pmts.begin(), pmts.end());
    std::sort(pngs.begin(), pngs.end());

    std::map<std::string, std::string> views;  // PMT stem to the PNG beside it, if any
    std::set<std::string> pmt_prefixes;
    for (const std::string& name : pmts) {
        // Indexing alone enters the stem with an empty path, so the lookup below knows a PMT's
        // stem even when no PNG lies beside it.
        views[name.substr(0, name.size() - 4)];
        std::string prefix, extension;
        int m = 0, k = 0;
        if (crop_set_name(name, prefix, extension, m, k))
            pmt_prefixes.insert(prefix);
    }
    std::vector<std::string> expected = pmts;
    for (const std::string& name : pngs) {
        const std::string stem = name.substr(0, name.size() - 4);
        std::string prefix, extension;
        int m = 0, k = 0;
        const bool in_set = crop_set_name(name, prefix, extension, m, k);
        const std::string path = joined(e_dir, name);
        // Take a folder with x_0_0.pmt: x_0_0.png becomes its view, x_0_1.png is left out because
        // prefix x has a PMT, and logo.png because PMT files exist. y_0_0.png is expected unless
        // pmtcmp made it. An entry of that last sort that is no regular file stays expected, so
        // its problem is reported.
        bool left_out = true;
        if (const auto view = views.find(stem); view != views.end())
            view->second = path;
        else if (in_set ? pmt_prefixes.count(prefix) == 0 : pmts.empty())
            left_out = look_at_file(path.c_str()).kind == regular_file && made_by_pmtcmp(path);
        if (!left_out)
            expected.push_back(name);
        else if (out.left_out++ == 0)
            out.left_out_example = name;
    }
    // Merges the two sorted runs. Each stem occurs once, since a PNG sharing a PMT's stem is a
    // view, so outputs named by stem do not collide.
    std::sort(expected.begin(), expected.end());
    std::map<std::string, std::string> actual_names;
    bool actual_listed = false;
    for (const std::string& name : expected) {
        expected_picture e;
        e.path = joined(e_dir, name);
        e.stem = name.substr(0, name.size() - 4);
        const auto [kind, error] = look_at_file(e.path.c_str());
        e.problem = kind_problem(kind, error);
        e.matches = candidates_for(a_dir, e.stem);
        if (const auto view = views.find(e.stem); view != views.end())
            e.view = view->second;
        if (e.matches.empty()) {
            // The actual folder is listed at most once, and only when some picture has no match.
            if (!actual_listed)
                actual_names = names_by_case(a_dir), actual_listed = true;
            // The first extension with a hit wins: for stem "Cat", "cat.pmt" is looked up before
            // "cat.png".
            for (const char* extension : {".pmt", ".png", ".djp"})
                if (const auto other = actual_names.find(lower_case(e.stem + extension));
                    other != actual_names.end() && e.other_case.empty())
                    e.other_case = other->second;
        }
        out.expected.push_back(std::move(e));
    }
    return "";
}
