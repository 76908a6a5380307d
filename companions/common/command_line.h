// The companions' command line, as the GNU conventions have it: options anywhere
// among the names, short ones combined ("-6g"), --help (usage on stdout) and
// --version end the program with status 0, "--" ends the options, "-" is a
// name, an option's value is the next argument or follows "=", and an unknown
// option or a wrong number of names is said in one line on stderr, with "Try
// 'PROGRAM --help' for more information.", status 2.
#pragma once

#include <cstddef>
#include <string>

struct command_line {
    const char* program;
    const char* usage_text;
    int names;                 // how many names it takes
    const char* names_wanted;  // what to say when there are fewer
    // Whether name (as typed, "-x" or "--long") is an option that takes a value.
    bool (*takes_value)(const char* name);
    // Takes option name with its value (null for one without); false if unknown.
    bool (*option)(const char* name, const char* value);
};

// Reads argv into names (room for syntax.names). Returns -1 to go on, or the
// status to end the program with.
int read_command_line(int argc, char** argv, const command_line& syntax, const char** names);

// Reads text, 1 to max_digits decimal digits and nothing else, into value.
bool read_decimal(const std::string& text, std::size_t max_digits, int& value);

// Options without values, for companions that have no others.
inline bool no_values(const char*) { return false; }
