// What two folders hold for a comparison: the expected pictures of
// EXPECTED_DIR, each with what ACTUAL_DIR has for it, and what is left out.
// The expected pictures are its PMT files, and its PNG files where it holds no
// PMT of their prefix, except these, which are left out: a PNG beside a PMT of
// its stem (a view of it, to be checked against it), a PNG whose name is of no
// set in a folder that holds PMT files, a PNG of a set whose prefix has PMT
// files, and a PNG that pmtcmp made itself (its --diff pictures).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/failure.h"
#include "companions/common/file_io.h"
#include "system/files.h"

// A file in ACTUAL_DIR to compare an expected picture with.
struct candidate {
    std::string path;
    file_kind kind;
    int error;  // why it cannot be looked at, when kind is no_file
};

struct expected_picture {
    std::string path, stem;
    std::string problem;  // why it cannot be read, when it is no regular file
    std::vector<candidate> matches;
    std::string view;        // a PNG beside it that shows it, or ""
    std::string other_case;  // with no match, a name in ACTUAL_DIR that differs only in case
};

struct folder_scan {
    std::vector<expected_picture> expected;  // by name
    int left_out = 0;                        // PNG files not expected, views among them
    std::string left_out_example;
    int others = 0;  // entries that are no PMT or PNG
    std::string other_example;
};

// Why a file of that kind cannot be read as a picture, or "".
std::string kind_problem(file_kind kind, int error);

// Lists both folders. Fails with why EXPECTED_DIR cannot be listed.
failure scan_folders(const std::string& e_dir, const std::string& a_dir, folder_scan& out);
