/*
 * Reads a whole file into memory under a size bound, writes one back, and scans a command line for
 * the two names involved. Failures travel as text taken from errno, with an empty string for
 * success, so each path must turn errno into text before another call changes it. Output takes one
 * of two routes: standard output and existing names that are not regular files receive the bytes
 * directly, while everything else goes to a temporary file that is renamed over the target.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string system_error() { return std::strerror(errno); }

// Loops because write may accept only part of the data: of 100 bytes, a first call taking 60
// leaves done at 60 and the next call offers the last 40. Empty data succeeds without a call.
bool write_all(int fd, const std::vector<std::uint8_t>& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        // A signal that arrived before any byte was written is no failure; the same range is
        // offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Writes through an existing name that is not a regular file, or standard output.
std::string write_through(int fd, const std::vector<std::uint8_t>& data)
{
    if (!write_all(fd, data))
        return system_error();
    return "";
}

std::string replace_regular(const char* program, const std::string& name,
                            const std::vector<std::uint8_t>& data)
{
    // The temporary file must share the target's directory, since rename cannot cross file
    // systems. For "out/a.png" dir is "out/"; a name without a slash gives "", the current
    // directory.
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = dir + "." + program + "-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // O_EXCL makes open fail on a name that already exists, so a leftover or foreign file is
        // never overwritten; the loop then tries the next number.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return system_error();
    }
    if (fd < 0)
        return system_error();
    bool ok = write_all(fd, data);
    // Kept because close and unlink below may change errno before the reason is turned into text.
    int saved = errno;
    // Some write errors show up only at close, so a failure here must stop the rename. An earlier
    // write error keeps precedence.
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), name.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (ok)
        return "";
    unlink(temp.c_str());
    errno = saved;
    return system_error();
}

}  // namespace

std::string read_whole_input(const char* name, std::size_t limit, std::vector<std::uint8_t>& data)
{
    const bool standard = std::strcmp(name, "-") == 0;
    const int fd = standard ? 0 : open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return system_error();
    struct stat st {};
    // Opening a directory for reading can succeed, so it is caught here, before the first read.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!standard)
            close(fd);
        return std::strerror(EISDIR);
    }
    data.clear();
    std::uint8_t chunk[65536];
    std::string problem;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = "read error: " + system_error();
            break;
        }
        if (n == 0)
            break;
        // Checked before the chunk is appended, so data never grows past limit. An input of
        // exactly limit bytes is accepted.
        if (data.size() + std::size_t(n) > limit) {
            problem = "larger than " + std::to_string(limit >> 20) + " MiB, which is refused";
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    if (!standard)
        close(fd);
    return problem;
}

std::string write_whole_output(const char* program, const char* name,
                               const std::vector<std::uint8_t>& data)
{
    if (std::strcmp(name, "-") == 0) {
        // Text still in stdio's buffer has to go out before raw bytes are written to descriptor 1,
        // or the two would appear in the wrong order.
        std::fflush(stdout);
        return write_through(1, data);
    }
    struct stat st {};
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return std::strerror(EISDIR);
        // A device or a FIFO: written through, never removed or replaced.
        const int fd = open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return system_error();
        std::string problem = write_through(fd, data);
        if (close(fd) != 0 && problem.empty())
            problem = system_error();
        return problem;
    }
    return replace_regular(program, name, data);
}

namespace {

// Output to a full disk may fail only when the buffer is flushed, so --help and --version end with
// status 1 if their text did not get out.
int flushed_stdout() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

int usage_error(const char* program, const std::string& problem, const char* usage_text)
{
    std::fprintf(stderr, "%s: %s\n%s", program, problem.c_str(), usage_text);
    return 2;
}

}  // namespace

int read_command_line(int argc, char** argv, const char* program, const char* usage_text,
                      bool (*option)(const char* arg), const char*& in, const char*& out)
{
    std::vector<const char*> names;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Names are tested first: after "--" even "-x" is a name, and a lone "-" always is. An
        // empty argument also counts as a name, as its first character is not '-'.
        if (options_done || a[0] != '-' || std::strcmp(a, "-") == 0) {
            names.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            options_done = true;
        } else if (std::strcmp(a, "--help") == 0) {
            std::fputs(usage_text, stdout);
            return flushed_stdout();
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("%s (plorvane) %s\n", program, PLORVANE_VERSION);
            return flushed_stdout();
        } else if (!option(a)) {
            return usage_error(program, std::string("unknown option ") + a, usage_text);
        }
    }
    if (names.size() != 2)
        return usage_error(program, "needs an INPUT and an OUTPUT", usage_text);
    in = names[0];
    out = names[1];
    return -1;
}

int report_failure(const char* program, const char* name, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, name, reason.c_str());
    return 1;
}
