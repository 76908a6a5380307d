// Whole-file input and output for the picture companions, pmt2png and png2djp.
// Input: a named file or, for "-", standard input, read whole within a bound.
// Output: never destroys what the program did not make. A regular file (or a
// new name) is written under a temporary name beside it and renamed into place
// once complete, so a failure leaves the earlier file as it was and nothing else
// behind; an existing name that is not a regular file (a device, a FIFO) is
// written through and never removed or replaced; "-" writes standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the file name ("-": standard input) into data. Returns "" or the reason
// it failed: a directory, a read error, or more than limit bytes.
std::string read_whole_input(const char* name, std::size_t limit, std::vector<std::uint8_t>& data);

// Writes data as the file name ("-": standard output), as described above; the
// temporary name is ".PROGRAM-PID-N". Returns "" or the reason it failed.
std::string write_whole_output(const char* program, const char* name,
                               const std::vector<std::uint8_t>& data);

// The GNU conventions both companions keep. usage goes to stdout for --help
// (status 0), to stderr for a wrong command line (status 2).
int show_help(const char* usage_text);
int show_version(const char* program);
int usage_error(const char* program, const char* problem, const char* usage_text);

// Prints "PROGRAM: NAME: reason" on standard error and returns 1.
int report_failure(const char* program, const char* name, const std::string& reason);
