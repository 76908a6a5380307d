// Helpers shared by the tests: scratch directories, whole-file I/O, the expected
// bytes of a crop file, and running the tool as a child process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

// Whether this build runs under AddressSanitizer, which needs more address
// space than a memory limit leaves, and runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitized = true;
#else
inline constexpr bool address_sanitized = false;
#endif
#else
inline constexpr bool address_sanitized = false;
#endif

// Makes a fresh directory under the system's temporary folder and returns its path.
std::string make_temp_dir();

// A fresh directory made by make_temp_dir, removed with everything in it at the end.
struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

bytes read_file(const std::string& path);
void write_file(const std::string& path, const bytes& content);
std::vector<std::string> list_dir(const std::string& path);  // sorted, without . and ..

// Hex dump "50 6D 08" for readable failure messages.
std::string hex(const bytes& b);
bytes from_string(const std::string& s);

// The PMT file that a crop of a picture with the given palette and pixels must give.
bytes expected_pmt(const bytes& palette, const std::function<std::uint8_t(int row, int col)>& pixel,
                   int x, int y, int width, int height);

// The DJP file of a picture of that size, palette (padded with 0 to 768 bytes)
// and pixels, its six leading bytes "DJP" and three zeros, as the bundled
// sample's: the independent oracle of the format.
bytes make_djp(const bytes& palette, const std::function<std::uint8_t(int row, int col)>& pixel,
               int width, int height);

// The sample picture's palette, its pixel at (col, row), and the sample with
// every pixel inverted.
bytes sample_palette();
std::uint8_t sample_pixel(int row, int col);
bytes inverted_sample_djp();

// Crop file m, k of the sample picture, or of the inverted one.
bytes sample_crop(int m, int k, bool inverted = false);

// The output name of crop m, k: "tst_m_k.pmt".
std::string crop_name(int m, int k);

// One crop of the tool's schedule: left offset m, right trim k, its file's name.
struct scheduled_crop {
    int m, k;
    std::string name;
};

// The tool's 64 crops in schedule order: right trim outer, left offset inner.
const std::vector<scheduled_crop>& schedule();

// Their 64 names in that order.
std::vector<std::string> schedule_names();

struct run_result {
    int status = -1;  // exit status, or -1 when a signal ended the program
    int signal = 0;   // the signal that ended it, or 0 when it exited
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Messages end in the platform's line end: "\n" on POSIX, CR LF on Windows.
// Returns s with each "\n" made that.
std::string text(const std::string& s);

// The options below that a platform lacks (all but input, on Windows) make
// start_program throw; tests that need them are skipped there.
struct run_options {
    bool remove_cwd = false;         // run in a directory removed after entering it
    long long file_size_limit = -1;  // RLIMIT_FSIZE for the child (SIGXFSZ as it was)
    long long memory_limit = -1;     // RLIMIT_AS for the child
    int ignored_signal = 0;          // a signal the child starts with ignored, or 0
    std::string input{};             // what the child reads as standard input; none if empty
    std::string append_output{};     // a file standard output appends to, not captured (POSIX)
    // Files the child makes in its directory before the program starts, named
    // stale_prefix, its process id, "-" and N for N from 0 to stale_count - 1:
    // for even N a regular file holding "stale", for odd N a symbolic link to
    // "victim". So a program meets leftovers of an earlier process of its id.
    std::string stale_prefix{};
    int stale_count = 0;
};

// A started run of the tool; its output is captured in files of its own.
struct child_run {
    int pid = -1;
    std::string capture_dir;
    void* handle = nullptr;  // the process's handle, on Windows
};

// Every signal that ends a process by default and can be caught, which must
// remove a temporary file as an interrupt does; POSIX's.
const std::vector<int>& ending_signals();

// Starts program with args (argv[1] on) in directory cwd, with no core dumps.
child_run start_program(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, run_options options = {});

// Starts the tool with args in directory cwd.
inline child_run start_plorvane(const std::vector<std::string>& args, const std::string& cwd,
                                run_options options = {})
{
    return start_program(PLORVANE_BINARY, args, cwd, options);
}

// Waits for a started run and collects what it printed.
run_result wait_program(const child_run& child);

// Sends sig to a started run and waits for it. A run that the signal did not
// end had finished already, and must have succeeded (checked here). POSIX's.
run_result signal_and_wait(const child_run& child, int sig);

// Starts program and waits for it.
inline run_result run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd, run_options options = {})
{
    return wait_program(start_program(program, args, cwd, options));
}

// Starts the tool and waits for it.
inline run_result run_plorvane(const std::vector<std::string>& args, const std::string& cwd,
                               run_options options = {})
{
    return run_program(PLORVANE_BINARY, args, cwd, options);
}
