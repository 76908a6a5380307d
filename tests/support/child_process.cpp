// The parts of the test support that differ between POSIX and Windows:
// temporary folders, starting a program as a child and waiting for it.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// An empty capture file gives an empty string; bytes are taken over unchanged, line ends included.
std::string slurp(const std::string& path)
{
    const bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Both wait paths end here. signal_number is 0 for a child that exited by itself. The capture
// folder is deleted once read, so a child_run can be collected only once; a failed deletion is
// ignored and does not fail the test.
run_result collect(int status, int signal_number, const child_run& child)
{
    run_result result;
    result.status = status;
    result.signal = signal_number;
    result.out = slurp(child.capture_dir + "/out");
    result.err = slurp(child.capture_dir + "/err");
    std::error_code ignored;
    fs::remove_all(child.capture_dir, ignored);
    return result;
}

}  // namespace

#ifdef _WIN32

#include <windows.h>

std::string make_temp_dir()
{
    char base[MAX_PATH + 1];
    if (GetTempPathA(sizeof base, base) == 0)
        throw std::runtime_error("GetTempPath failed");
    // The process id keeps concurrent test programs apart and the counter keeps calls within one
    // program apart. A name that already exists just moves on to the next number; any other error
    // throws, as retrying it could loop for ever.
    static unsigned counter = 0;
    for (;;) {
        const std::string path = std::string(base) + "plorvane-test-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(counter++);
        if (CreateDirectoryA(path.c_str(), nullptr))
            return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("CreateDirectory failed");
    }
}

// Turns expected output into what a text-mode stream writes on Windows: "a\n" becomes "a\r\n". A
// \r already present is kept, so "\r\n" would become "\r\r\n".
std::string text(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

namespace {

// One argument as the C runtime splits a command line back into argv.
std::string quoted(const std::string& arg)
{
    std::string out = "\"";
    // Backslashes are held back until the next character is known, because they are special only
    // before a quote. Before a quote, n of them become 2n + 1, the last one escaping the quote;
    // before anything else they stay n. So one backslash and a quote come out as three backslashes
    // and a quote.
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end stand before the closing quote, so they are doubled to keep it from
    // being escaped.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// A path of the build tree as Windows sees it: under Wine, / is drive Z:.
std::string windows_path(const std::string& path) { return path[0] == '/' ? "Z:" + path : path; }

// The security attributes mark the handle inheritable, without which the child could not use it as
// a standard stream. Writing creates or empties the file, reading needs it to exist. The caller
// closes the handle.
HANDLE inheritable(const std::string& path, bool write)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    return h;
}

}  // namespace

child_run start_program(const std::string& program_path, const std::vector<std::string>& args,
                        const std::string& cwd, run_options options)
{
    // Refused before anything is created, so a test that asks for such an option fails at once
    // instead of running without it.
    if (options.remove_cwd || options.file_size_limit >= 0 || options.ignored_signal ||
        options.stale_count || options.memory_limit >= 0 || !options.append_output.empty())
        throw std::runtime_error("run option not available on Windows");
    const std::string capture = make_temp_dir();
    const std::string program = windows_path(program_path);
    std::string command = quoted(program);
    for (const std::string& a : args)
        command += " " + quoted(a);

    HANDLE in = inheritable(options.input.empty() ? "NUL" : options.input, false);
    HANDLE out = inheritable(capture + "/out", true);
    HANDLE err = inheritable(capture + "/err", true);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Under Wine a start may fail for a moment on a loaded machine: try again.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt)
            Sleep(200);
        started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, cwd.c_str(), &startup, &process);
    }
    // The child has its own inherited copies by now, so the parent drops its handles whether or
    // not the start succeeded.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started)
        throw std::runtime_error("cannot start " + program);
    // Only the process handle is kept: it goes into the child_run, and wait_program closes it.
    CloseHandle(process.hThread);
    return {int(process.dwProcessId), capture, process.hProcess};
}

// Call it once per child, since it closes the process handle. The signal is reported as 0 here,
// and the exit code alone tells how the program ended.
run_result wait_program(const child_run& child)
{
    WaitForSingleObject(child.handle, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.handle, &code);
    CloseHandle(child.handle);
    return collect(int(code), 0, child);
}

#else

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::string make_temp_dir()
{
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's inside templ itself, so the string
    // returned is the folder's real name.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/plorvane-test-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    return templ;
}

std::string text(const std::string& s) { return s; }

// Signals whose default action ends a process. The vector is static, so the reference stays valid
// for the whole run.
const std::vector<int>& ending_signals()
{
    static const std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                                             SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
    return signals;
}

child_run start_program(const std::string& program_path, const std::vector<std::string>& args,
                        const std::string& cwd, run_options options)
{
    // Output is captured in files outside cwd, so that a removed directory and the
    // tool's own listing stay untouched.
    const std::string capture = make_temp_dir();
    const std::string out_path = capture + "/out";
    const std::string err_path = capture + "/err";

    // execv wants writable, null-terminated pointers, so argv points into program and copies.
    // Neither may change after this, or the pointers would dangle.
    std::vector<char*> argv;
    std::string program = program_path;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Opened here, so that they exist even when the child dies before it gets going.
    const std::string input = options.input.empty() ? "/dev/null" : options.input;
    // Close-on-exec keeps these descriptors out of the tested program; the duplicates dup2 makes
    // on 0, 1 and 2 do not carry the flag and stay open.
    const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int captured = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Or standard output appends to a file of the test's, as the shell's >> would.
    const int out = options.append_output.empty()
                        ? captured
                        : open(options.append_output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || captured < 0 || out < 0 || err < 0)
        throw std::runtime_error("cannot open the capture files");
    // Ignored before the fork, so that the child never runs without it.
    void (*saved)(int) = options.ignored_signal ? signal(options.ignored_signal, SIG_IGN) : SIG_DFL;
    const pid_t pid = fork();
    // An ignored signal stays ignored across fork and execv, so the parent can restore its own
    // handling at once. This also runs when fork failed with -1.
    if (pid != 0 && options.ignored_signal)
        signal(options.ignored_signal, saved);
    if (pid == 0) {
        // From here to execv a failed step ends the child with 126, which the test sees as an
        // ordinary exit status. _exit skips the exit handlers and stream buffers copied from the
        // parent.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // Must follow chdir: the child has to be inside the directory before it disappears.
        if (options.remove_cwd && rmdir(cwd.c_str()) != 0)
            _exit(126);
        // A signal whose default action dumps core leaves no core file behind.
        const rlimit no_core{0, 0};
        if (setrlimit(RLIMIT_CORE, &no_core) != 0)
            _exit(126);
        if (options.memory_limit >= 0) {
            const rlimit limit{rlim_t(options.memory_limit), rlim_t(options.memory_limit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        // Leaves files behind under names that hold the child's process id, which execv does not
        // change, so the program meets names made from its own id. Even n gives a regular file
        // holding "stale", odd n a symbolic link to "victim": a count of 3 gives file, link, file.
        for (int n = 0; n < options.stale_count; ++n) {
            char name[256];
            std::snprintf(name, sizeof name, "%s%ld-%d", options.stale_prefix.c_str(),
                          long(getpid()), n);
            if (n % 2 && symlink("victim", name) != 0)
                _exit(126);
            const int fd = n % 2 ? -1 : open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (n % 2 == 0 && (fd < 0 || write(fd, "stale", 5) != 5 || close(fd) != 0))
                _exit(126);
        }
        // Set after the stale files are written, so that a small limit cannot stop their creation.
        if (options.file_size_limit >= 0) {
            // SIGXFSZ keeps its default action: a program must make it a write failure itself.
            const rlimit limit{rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        // execv does not search PATH. It returns only on failure, and 127 tells that apart from a
        // failed setup step.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in);
    close(out);
    // Without append_output, out and captured are the same descriptor, which must not be closed
    // twice.
    if (out != captured)
        close(captured);
    close(err);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return {pid, capture};
}

// The child is not reaped until wait_program, so its id cannot pass to another process before
// kill. A program may finish before the signal takes effect, or handle it and exit; then status 0
// is expected.
run_result signal_and_wait(const child_run& child, int sig)
{
    kill(child.pid, sig);
    const run_result r = wait_program(child);
    if (r.signal != sig) {
        EXPECT_EQ(r.status, 0) << "ended by signal " << r.signal << ": " << r.err;
    }
    return r;
}

run_result wait_program(const child_run& child)
{
    int wstatus = 0;
    // A signal arriving in the test program can interrupt the wait, which is then simply resumed.
    while (waitpid(child.pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    // A child ended by a signal has no exit status, so -1 stands in its place.
    if (WIFSIGNALED(wstatus))
        return collect(-1, WTERMSIG(wstatus), child);
    return collect(WEXITSTATUS(wstatus), 0, child);
}

#endif
