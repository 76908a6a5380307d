#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

scratch_dir::scratch_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/plorvane-test-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path = templ;
}

scratch_dir::~scratch_dir()
{
    // The overload taking an error code is used because an exception leaving a destructor would
    // end the whole test program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    // Flushing here brings out a write error while it can still be thrown; the stream's destructor
    // would drop it. A failed open is caught here too, as the stream stays failed.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string hex(const bytes& b)
{
    std::string s;
    // Two digits, a space and the terminating zero fill the cell exactly.
    char cell[4];
    for (std::uint8_t c : b) {
        std::snprintf(cell, sizeof cell, "%02X ", c);
        s += cell;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

bytes from_string(const std::string& s) { return bytes(s.begin(), s.end()); }

bytes expected_pmt(const bytes& palette, const std::function<std::uint8_t(int, int)>& pixel, int x,
                   int y, int width, int height)
{
    auto lo = [](int v) { return std::uint8_t(v & 0xFF); };
    auto hi = [](int v) { return std::uint8_t((v >> 8) & 0xFF); };
    bytes file = {'P', 'm', 8, 0, lo(width), hi(width), lo(height), hi(height),
                  lo(x), hi(x), lo(y), hi(y), 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    file.resize(64, 0);
    file.insert(file.end(), palette.begin(), palette.end());
    for (int r = y; r < y + height; ++r)
        for (int c = x; c < x + width; ++c)
            file.push_back(pixel(r, c));
    return file;
}

std::vector<std::string> schedule_names()
{
    std::vector<std::string> names;
    for (int k = 0; k < 8; ++k)
        for (int m = 0; m < 8; ++m)
            names.push_back("tst_" + std::to_string(m) + "_" + std::to_string(k) + ".pmt");
    return names;
}

namespace {

std::string slurp_and_remove(const std::string& path)
{
    bytes b = read_file(path);
    std::remove(path.c_str());
    return std::string(b.begin(), b.end());
}

}  // namespace

run_result run_plorvane(const std::vector<std::string>& args, const std::string& cwd,
                        run_options options)
{
    // Output is captured in files beside cwd, not inside it, so that a removed
    // directory and the tool's own listing stay untouched.
    scratch_dir capture;
    const std::string out_path = capture / "out";
    const std::string err_path = capture / "err";

    std::vector<char*> argv;
    std::string program = PLORVANE_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        if (options.remove_cwd && rmdir(cwd.c_str()) != 0)
            _exit(126);
        if (options.file_size_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    run_result result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = slurp_and_remove(out_path);
    result.err = slurp_and_remove(err_path);
    return result;
}
