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

// Reads a companion's command line, INPUT and OUTPUT with options anywhere, as
// the GNU conventions have it: --help (usage on stdout) and --version end the
// program with status 0, "--" ends the options, "-" is a name, and an unknown
// option or a wrong number of names prints the usage on stderr, status 2.
// option(arg) takes the program's own options and says whether arg is one.
// Returns -1 with in and out set to go on, or the status to end with.
int read_command_line(int argc, char** argv, const char* program, const char* usage_text,
                      bool (*option)(const char* arg), const char*& in, const char*& out);

// Prints "PROGRAM: NAME: reason" on standard error and returns 1.
int report_failure(const char* program, const char* name, const std::string& reason);
