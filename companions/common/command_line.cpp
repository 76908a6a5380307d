#include "command_line.h"

#include "file_io.h"

#include <getopt.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "reports/utf8.h"

namespace {

constexpr std::size_t max_options = 16;  // rows in one program's table

// getopt_long's value for the options of no letter: row i is first_long + i.
constexpr int first_long = 256;
constexpr int help_value = first_long - 2, version_value = first_long - 1;

int flushed_stdout() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

// The row getopt_long's value stands for, or null.
const option_row* row_of(const command_line& syntax, int value)
{
    for (std::size_t i = 0; i < syntax.options.size(); ++i) {
        const option_row& row = syntax.options[i];
        if (value ==
            (row.letter ? int(static_cast<unsigned char>(row.letter)) : first_long + int(i)))
            return &row;
    }
    return nullptr;
}

// The option as the user may have typed it: "--name", or "-L" for a letter.
std::string typed_name(const option_row& row, bool typed_long)
{
    if (row.name && (typed_long || !row.letter))
        return std::string("--") + row.name;
    return std::string("-") + row.letter;
}

// What getopt_long refused in arg, an argument that starts with "--": an
// option unknown or ambiguous, or given a value it does not take.
std::string long_problem(const command_line& syntax, const char* arg)
{
    const std::string typed(arg + 2, std::strcspn(arg + 2, "="));
    int matches = 0;
    std::string match;
    for (const option_row& row : syntax.options)
        if (row.name && std::strncmp(row.name, typed.c_str(), typed.size()) == 0)
            ++matches, match = row.name;
    for (const char* own : {"help", "version"})
        if (std::strncmp(own, typed.c_str(), typed.size()) == 0)
            ++matches, match = own;
    if (matches == 1 && arg[2 + typed.size()] == '=')
        return "option --" + match + " takes no value";
    return (matches > 1 ? "ambiguous option " : "unknown option ") + std::string(arg);
}

}  // namespace

int usage_error(const command_line& syntax, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", syntax.program,
                 shown_text(problem).c_str(), syntax.program);
    return 2;
}

failure take_name(const char* value, const char*& name)
{
    if (!*value)
        return "needs a name, not an empty one";
    name = value;
    return "";
}

failure take_name(const char* value, std::string& name)
{
    const char* taken = nullptr;
    failure problem = take_name(value, taken);
    if (taken)
        name = taken;
    return problem;
}

bool read_decimal(const std::string& text, std::size_t max_digits, int& value)
{
    if (text.empty() || text.size() > max_digits)
        return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + (ch - '0');
    }
    return true;
}

program_end read_command_line(int argc, char** argv, const command_line& syntax, const char** names)
{
    // The table as getopt_long reads it: '-' keeps the names in their places
    // (whatever POSIXLY_CORRECT says), ':' has it say a missing value apart.
    // In static room, so that reading a command line allocates nothing and
    // running out of memory can only come once a file is named.
    static option longopts[max_options + 3];
    static char shortopts[2 + 2 * max_options + 1];
    assert(syntax.options.size() <= max_options);
    std::size_t long_count = 0, short_count = 0;
    shortopts[short_count++] = '-';
    shortopts[short_count++] = ':';
    for (std::size_t i = 0; i < syntax.options.size(); ++i) {
        const option_row& row = syntax.options[i];
        // The usage text is prose written by hand: it must name every option.
        assert(std::strstr(syntax.usage_text, typed_name(row, true).c_str()));
        assert(!row.letter || std::strstr(syntax.usage_text, typed_name(row, false).c_str()));
        const int value = row.letter ? static_cast<unsigned char>(row.letter) : first_long + int(i);
        if (row.name)
            longopts[long_count++] = {row.name, row.takes_value ? required_argument : no_argument,
                                      nullptr, value};
        if (row.letter) {
            shortopts[short_count++] = row.letter;
            if (row.takes_value)
                shortopts[short_count++] = ':';
        }
    }
    longopts[long_count++] = {"help", no_argument, nullptr, help_value};
    longopts[long_count++] = {"version", no_argument, nullptr, version_value};
    longopts[long_count] = {nullptr, 0, nullptr, 0};
    shortopts[short_count] = '\0';

    int count = 0;
    const char* extra = nullptr;  // the first name too many
    auto take_name = [&](const char* name) {
        if (count < syntax.names)
            names[count] = name;
        else if (!extra)
            extra = name;
        ++count;
    };
    opterr = 0;
    optind = 0;  // a fresh scan
    for (;;) {
        const int c = getopt_long(argc, argv, shortopts, longopts, nullptr);
        if (c == -1)
            break;
        const char* arg = argv[optind - 1];  // for a long option, the one just read
        const bool typed_long = std::strncmp(arg, "--", 2) == 0;
        if (c == 1) {
            take_name(optarg);
        } else if (c == help_value) {
            std::fputs(syntax.usage_text, stdout);
            return flushed_stdout();
        } else if (c == version_value) {
            std::printf("%s (plorvane) %s\n", syntax.program, PLORVANE_VERSION);
            return flushed_stdout();
        } else if (c == ':') {
            return usage_error(syntax, "option " + typed_name(*row_of(syntax, optopt), typed_long) +
                                           " needs a value");
        } else if (c == '?') {
            // An unknown short letter, or a long option unknown, ambiguous or
            // given a value it does not take.
            if (optopt && optopt < first_long - 2 && !row_of(syntax, optopt))
                return usage_error(syntax, std::string("unknown option -") + char(optopt));
            return usage_error(syntax, long_problem(syntax, arg));
        } else {
            const option_row* row = row_of(syntax, c);
            if (const failure problem = row->take(row->takes_value ? optarg : nullptr))
                return usage_error(syntax, typed_name(*row, typed_long) + ": " + problem.reason);
        }
    }
    for (int i = optind; i < argc; ++i)  // the names after "--"
        take_name(argv[i]);
    if (count < syntax.names)
        return usage_error(syntax, syntax.names_wanted +
                                       (syntax.names_hint ? syntax.names_hint() : std::string()));
    if (extra)
        return usage_error(syntax, std::string("too many names, from '") + extra + "' on");
    return std::nullopt;
}
