// Whole-file input and output for the picture companions.
// Input: a named file or, for "-", standard input, read whole within a bound.
// Output: never destroys what the program did not make. A regular file (or a
// new name) goes through the tool's own output stream: written under a
// temporary name beside it, ".PROGRAM-PID-N", and renamed into place once
// complete, so a failure leaves the earlier file as it was and nothing else
// behind. An existing name that is not a regular file (a device, a FIFO) is
// written through and never removed or replaced; "-" writes standard output.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "command_line.h"

// Runs body(argc, argv) as the companion program, with its output readied:
// temporary files carry its name, an interrupt removes the one being written
// before the program dies of it, and a file-size limit is a write failure like
// a full disk. An allocation that fails anywhere in body is reported as
// "PROGRAM: NAME: out of memory", NAME the one last given to working_on, and
// the program ends with failure_status at once, throwing nothing. No temporary
// file is open while memory is allocated, so none is left then.
int run_companion(const char* program, int (*body)(int argc, char** argv), int argc, char** argv,
                  int failure_status);

// Names the file being worked on, for the message above.
void working_on(const std::string& name);

// Reads the file name ("-": standard input) into data. Fails with the reason
// it failed: a directory, a read error, or more than limit bytes. With longer,
// a file of more than limit bytes is no failure: data gets its first limit
// bytes and *longer is set, for formats that need no more of it.
// With regular_only, anything but a regular file (or a link to one) is refused
// without being opened for reading, so that a FIFO never blocks the program.
failure read_whole_input(const char* name, std::size_t limit, std::vector<std::uint8_t>& data,
                         bool* longer = nullptr, bool regular_only = false);

// Writes the size bytes at data as the file name ("-": standard output), as
// described above. Fails with the reason it failed.
failure write_whole_output(const char* name, const std::uint8_t* data, std::size_t size);
inline failure write_whole_output(const char* name, const std::vector<std::uint8_t>& data)
{
    return write_whole_output(name, data.data(), data.size());
}

// The name with A-Z made a-z, for endings and names compared in any case.
std::string lower_case(std::string name);

// Refuses, before anything is written, outputs that would destroy an input or
// each other: an output that is an input under any name (standard input
// included, when it is a regular file, and standard output, "-", when it is a
// regular file that is an input), and two outputs that are one file or one
// name. inputs and outputs are names, "-" the standard stream. Fails with
// which, the failure naming the output.
failure outputs_apart(const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs);

// Reads the command line of a program that turns INPUT into OUTPUT, as
// read_command_line does with options, names the input for the
// out-of-memory message, and refuses an output that is the input (the same
// file under any name, standard input or output included), status 1.
program_end read_input_and_output(int argc, char** argv, const char* program,
                                  const char* usage_text, std::span<const option_row> options,
                                  const char*& in, const char*& out);

// The companion's messages on standard error, PROGRAM being the one run_companion
// runs: "PROGRAM: NAME: reason" (returns 1) and "PROGRAM: NAME: note: note",
// each part as a terminal shows it harmlessly, on one line (shown_text,
// reports/utf8.h). Every message goes through them.
int report_failure(const std::string& name, const std::string& reason);
// A step's failure, said of the name it gives, else of name (a failure
// alone: a text is said by the one above).
int report_failure(const std::string& name, const std::same_as<failure> auto& f)
{
    return report_failure(f.name.empty() ? name : f.name, f.reason);
}
void report_note(const std::string& name, const std::string& note);

// name in the folder dir, as the user would write it: "." left out, and the
// separator the user wrote in dir, none after one that ends it.
std::string joined(const std::string& dir, const std::string& name);

// "larger than N MiB, which is refused", for a bound of limit bytes.
std::string larger_than(std::size_t limit);
