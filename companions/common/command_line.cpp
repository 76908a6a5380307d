#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int flushed_stdout() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

int usage_error(const command_line& syntax, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", syntax.program,
                 problem.c_str(), syntax.program);
    return 2;
}

}  // namespace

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

int read_command_line(int argc, char** argv, const command_line& syntax, const char** names)
{
    int count = 0;
    const char* extra = nullptr;  // the first name too many
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options_done || a[0] != '-' || std::strcmp(a, "-") == 0) {
            if (count < syntax.names)
                names[count] = a;
            else if (!extra)
                extra = a;
            ++count;
        } else if (std::strcmp(a, "--") == 0) {
            options_done = true;
        } else if (std::strcmp(a, "--help") == 0) {
            std::fputs(syntax.usage_text, stdout);
            return flushed_stdout();
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("%s (plorvane) %s\n", syntax.program, PLORVANE_VERSION);
            return flushed_stdout();
        } else if (a[1] == '-') {
            // "--name=value" or "--name value".
            std::string name = a;
            const char* value = nullptr;
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                name.resize(equals);
                value = a + equals + 1;
                if (!syntax.takes_value(name.c_str()))
                    return usage_error(syntax, std::string("unknown option ") + a);
            } else if (syntax.takes_value(a)) {
                if (i + 1 == argc)
                    return usage_error(syntax, "option " + name + " needs a value");
                value = argv[++i];
            }
            if (!syntax.option(name.c_str(), value))
                return usage_error(syntax, "unknown option " + name);
        } else {
            // Short options, one or more after one '-'; one that takes a value
            // takes the rest of the argument, or the next one.
            for (const char* c = a + 1; *c; ++c) {
                const char name[3] = {'-', *c, '\0'};
                const char* value = nullptr;
                if (syntax.takes_value(name)) {
                    if (c[1])
                        value = c + 1;
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else
                        return usage_error(syntax,
                                           std::string("option ") + name + " needs a value");
                }
                if (!syntax.option(name, value))
                    return usage_error(syntax, std::string("unknown option ") + name);
                if (value)
                    break;
            }
        }
    }
    if (count < syntax.names)
        return usage_error(syntax, syntax.names_wanted);
    if (extra)
        return usage_error(syntax, std::string("too many names, from '") + extra + "' on");
    return -1;
}
