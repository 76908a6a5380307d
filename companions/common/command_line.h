// The companions' command line, as the GNU conventions have it, read by the C
// library's getopt_long from one table of options: options anywhere among the
// names, short ones combined ("-6g"), unambiguous abbreviations of long names
// ("--lef"), a value after "=" or as the next argument, "--" ends the options,
// "-" is a name. --help (usage on stdout) and --version end the program with
// status 0. An unknown option, a missing or refused value, or a wrong number of
// names is said in one line on stderr, with "Try 'PROGRAM --help' for more
// information.", status 2.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "base/failure.h"

// One option: its long name (without "--") or null, its short letter or 0, whether it
// takes a value, and what to do with it: fails with what is wrong with the
// value (said as "PROGRAM: --NAME: problem" or "-L: problem").
struct option_row {
    const char* name;
    char letter;
    bool takes_value;
    failure (*take)(const char* value);  // value is null for an option without one
};

struct command_line {
    const char* program;
    const char* usage_text;    // names every option of the table
    int names;                 // how many names it takes
    const char* names_wanted;  // what to say when there are fewer
    std::span<const option_row> options;
    // What to add to names_wanted, from the options read: "" or a hint.
    std::string (*names_hint)() = nullptr;
};

// Says a wrong command line as the others are said; returns 2.
int usage_error(const command_line& syntax, const std::string& problem);

// Where reading a command line leaves a program: the status to end with,
// having said what it must (help, the version, a usage error), or none to go
// on.
using program_end = std::optional<int>;

// Reads argv into names (room for syntax.names).
program_end read_command_line(int argc, char** argv, const command_line& syntax,
                              const char** names);

// Takes an option's value that names a file or a folder: "" or, for an empty
// one, what is wrong with it.
failure take_name(const char* value, const char*& name);
failure take_name(const char* value, std::string& name);

// Reads text, 1 to max_digits decimal digits and nothing else, into value.
bool read_decimal(const std::string& text, std::size_t max_digits, int& value);
