/*
 * Reads and writes whole files for a command-line program and keeps what its error messages need.
 * run_companion stores the program's name and failure status before it calls the body, working_on
 * stores the current file, and the messages and the out-of-memory handler print from those.
 * Reading gathers chunks up to a bound, while writing first looks at what the name is now and then
 * picks the stream, a write in place or the temporary-file path. outputs_apart belongs before the
 * first write, since it compares names and file identities to refuse an output that would hit an
 * input or another output.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>

#include "command_line.h"
#include "imagefiles/output_stream.h"
#include "reports/utf8.h"
#include "system/files.h"
#include "system/interrupts.h"
#include "system/names.h"

namespace {

// Reads errno as it stands, so call it right after the failing call, before another library call
// can change it.
std::string system_error() { return std::strerror(errno); }

// Writes through an existing name that is not a regular file, or standard output.
std::string write_through(std::FILE* file, const std::uint8_t* data, std::size_t size)
{
    std::fwrite(data, 1, size, file);
    // ferror also catches a write that failed inside fwrite, when the last flush has nothing left
    // to fail on.
    if (std::fflush(file) != 0 || std::ferror(file))
        return system_error();
    return "";
}

const char* companion = "";  // the program run_companion runs
// Held already converted, so that on_no_memory can print it without building a string.
std::string subject = "-";   // what working_on last named, as a terminal shows it
int out_of_memory_status = 1;

// An allocation that fails ends the program here, without an exception: when
// memory is that short, the C++ runtime may have no room left to throw one.
// It may come on a worker thread while another writes a file: that file's
// temporary goes, and the process ends at once, its output flushed.
void on_no_memory()
{
    abandon_output();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: out of memory\n", companion, subject.c_str());
    // _Exit flushes no stdio buffers and runs no destructors, hence the explicit fflush above.
    std::_Exit(out_of_memory_status);
}

}  // namespace

void working_on(const std::string& name) { subject = shown_text(name); }

int run_companion(const char* program, int (*body)(int argc, char** argv), int argc, char** argv,
                  int failure_status)
{
    // The name and the status are stored before the handler is installed, because on_no_memory
    // uses both.
    companion = program;
    out_of_memory_status = failure_status;
    set_output_program(program);
    remove_output_on_interrupt();
    fail_writes_past_file_size_limit();
    std::set_new_handler(on_no_memory);
    const int status = body(argc, argv);
    stop_catching_interrupts();
    return status;
}

failure read_whole_input(const char* name, std::size_t limit, std::vector<std::uint8_t>& data,
                         bool* longer, bool regular_only)
{
    if (longer)
        *longer = false;
    // With regular_only, "-" is an ordinary file name and not standard input.
    const bool standard = std::strcmp(name, "-") == 0 && !regular_only;
    // Starts as regular_file so that a failed open_input_file, which does not set it, falls
    // through to the errno text below.
    file_kind kind = regular_file;
    if (standard)
        set_binary_mode(stdin);
    std::FILE* in = standard       ? stdin
                    : regular_only ? open_regular_file(name, kind)
                                   : open_input_file(name);
    if (!in)
        return kind == directory_file ? std::strerror(EISDIR)
               : kind == special_file ? "not a regular file (a device, a FIFO or a socket)"
                                      : system_error();
    data.clear();
    std::string problem;
    // Static, so one buffer serves every call: two reads must not run at the same time.
    static std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
        // data.size() is at most limit here, so limit - data.size() cannot wrap. With a limit of
        // 4096 and a 10000-byte file, the first chunk has n = 10000 and 4096 bytes are kept if
        // longer was given. A file of exactly limit bytes passes.
        if (data.size() + n > limit) {
            if (longer) {
                data.insert(data.end(), chunk, chunk + (limit - data.size()));
                *longer = true;
            } else {
                problem = larger_than(limit);
            }
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
        // A short count means the end or an error; ferror tells them apart after the loop.
        if (n < sizeof chunk)
            break;
    }
    // The text is made before fclose, which could change errno. After a read error data still
    // holds what came before it.
    if (problem.empty() && std::ferror(in))
        problem = "read error: " + system_error();
    if (!standard)
        std::fclose(in);
    return problem;
}

failure write_whole_output(const char* name, const std::uint8_t* data, std::size_t size)
{
    if (std::strcmp(name, "-") == 0) {
        set_binary_mode(stdout);
        return write_through(stdout, data, size);
    }
    // A name that does not exist yet takes the default branch, like a regular file.
    switch (look_at_file(name).kind) {
    case directory_file:
        return std::strerror(EISDIR);
    case special_file: {
        // A device or a FIFO: written through, never removed or replaced.
        std::FILE* out = std::fopen(name, "wb");
        if (!out)
            return system_error();
        std::string problem = write_through(out, data, size);
        // fclose can be the first to report a failed write, but an earlier reason is kept.
        if (std::fclose(out) != 0 && problem.empty())
            problem = system_error();
        return problem;
    }
    default:
        break;
    }
    open_output(name);
    if (write_error)
        return system_error();
    put_bytes(data, size);
    // Success is reported only once close_output has returned 0.
    if (close_output() != 0)
        return system_error();
    return "";
}

program_end read_input_and_output(int argc, char** argv, const char* program,
                                  const char* usage_text, std::span<const option_row> options,
                                  const char*& in, const char*& out)
{
    const char* names[2];
    const command_line syntax{program, usage_text, 2, "needs an INPUT and an OUTPUT", options};
    // Tests whether a status is present, not its value, so the 0 of --help ends the program too.
    // in and out are set only when there is none.
    if (const program_end end = read_command_line(argc, argv, syntax, names))
        return end;
    in = names[0];
    out = names[1];
    working_on(in);
    // The failure carries the output's name, which report_failure prefers to in. The 1 it returns
    // becomes the status to end with.
    if (const failure apart = outputs_apart({in}, {out}))
        return report_failure(in, apart);
    return std::nullopt;
}

namespace {

// Asking the stream itself what file it is on lets "- a", run with standard input redirected from
// a, be recognised as one file.
file_id id_of_name(const std::string& name, std::FILE* standard)
{
    return name == "-" ? id_of_stream(standard) : id_of_file(name.c_str());
}

// A name as the file system resolves its folder, so that "./a", "a" and
// "d/../a" are one; each folder looked up once.
std::string resolved_name(const std::string& name, std::map<std::string, std::string>& folders)
{
    if (name == "-")
        return name;
    const std::size_t cut = directory_part_length(name.c_str());
    const std::string folder = name.substr(0, cut);
    // try_emplace leaves an empty string for a new folder, filled in place below. In /w, "a" has
    // an empty folder, looked up as ".", and gives "/w/a"; "d/../a" gives the same when d is a
    // plain folder. The last part is not resolved, so links there are left to the file ids.
    auto [at, fresh] = folders.try_emplace(folder);
    if (fresh) {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, error);
        // If the folder cannot be resolved, its own spelling is used, and equal spellings still
        // match.
        at->second = error ? folder : path.string() + "/";
    }
    return at->second + name.substr(cut);
}

}  // namespace

std::string joined(const std::string& dir, const std::string& name)
{
    if (dir == "." || dir.empty())
        return name;
    // A dir that ends in its separator gets no second one: "out/" and "a.png" give "out/a.png".
    if (directory_part_length(dir.c_str()) == dir.size())
        return dir + name;
    return dir + separator_for(dir.c_str()) + name;
}

failure outputs_apart(const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs)
{
    std::vector<file_id> input_ids;
    for (const std::string& in : inputs)
        input_ids.push_back(id_of_name(in, stdin));
    std::map<std::string, std::string> folders;
    std::map<std::string, std::size_t> names;  // resolved, to the output's place
    std::map<std::pair<unsigned long long, unsigned long long>, std::size_t> files;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i];
        const std::string shown = out == "-" ? "standard output" : out;
        const file_id id = id_of_name(out, stdout);
        for (std::size_t j = 0; j < inputs.size(); ++j)
            if (id == input_ids[j]) {
                return {shown, inputs.size() == 1
                                   ? "is the input; it is left as it is"
                                   : "is the input " + inputs[j] + "; it is left as it is"};
            }
        // Names catch two outputs that do not exist yet, such as "a.png" and "./a.png"; ids catch
        // two names linked to one existing file. An output without a known id is compared by name
        // alone.
        const bool again = !names.try_emplace(resolved_name(out, folders), i).second ||
                           (id.known && !files.try_emplace({id.device, id.number}, i).second);
        if (again)
            return {shown, "names two outputs of this run; nothing is written"};
    }
    return {};
}

// The fixed 1 lets a caller write "return report_failure(...)"; a program with another failure
// status returns its own instead.
int report_failure(const std::string& name, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", companion, shown_text(name).c_str(),
                 shown_text(reason).c_str());
    return 1;
}

void report_note(const std::string& name, const std::string& note)
{
    std::fprintf(stderr, "%s: %s: note: %s\n", companion, shown_text(name).c_str(),
                 shown_text(note).c_str());
}

std::string larger_than(std::size_t limit)
{
    // Whole MiB, rounded down: 67108864 >> 20 is 64.
    return "larger than " + std::to_string(limit >> 20) + " MiB, which is refused";
}

std::string lower_case(std::string name)
{
    // Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 names stay as they
    // are.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}
