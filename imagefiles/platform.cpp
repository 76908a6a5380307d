// The POSIX and the Windows side of platform.h. The only place in the tool that
// knows which system it runs on.
#include "platform.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

std::FILE* open_input_file(const char* path)
{
    // The C runtime refuses to open a directory by itself.
    return std::fopen(path, "rb");
}

std::FILE* create_new_file(const char* path)
{
    // The C runtime ignores fopen's "x"; _O_EXCL is what makes the create exclusive.
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file)
        _close(fd);
    return file;
}

file_kind kind_of_file(const char* path)
{
    struct _stat64 st {};
    if (_stat64(path, &st) != 0)
        return no_file;
    if (st.st_mode & _S_IFDIR)
        return directory_file;
    return st.st_mode & _S_IFREG ? regular_file : special_file;
}

int replace_file(const char* from, const char* to)
{
    // Another process that has the target open (a second run, a virus scanner)
    // makes the move fail for a moment with access denied or a sharing violation:
    // try again for a while before giving up.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
            return 0;
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                          error == ERROR_LOCK_VIOLATION;
        if (!busy || attempt == 50)
            return -1;
        Sleep(1);
    }
}

std::size_t directory_part_length(const char* path)
{
    std::size_t length = 0;
    for (std::size_t i = 0; path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\' || path[i] == ':')
            length = i + 1;
    return length;
}

void remove_file(const char* path) { _unlink(path); }

unsigned long current_process_id() { return static_cast<unsigned long>(_getpid()); }

void catch_interrupts(void (*handler)(int))
{
    for (int sig : {SIGINT, SIGTERM, SIGBREAK})
        if (std::signal(sig, handler) == SIG_IGN)
            std::signal(sig, SIG_IGN);
}

bool is_terminal(std::FILE* file) { return _isatty(_fileno(file)) != 0; }

void fail_writes_past_file_size_limit() {}

void die_of_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(3);  // what the default action of an interrupt gives there
}

#else

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::FILE* open_input_file(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    struct stat st {};
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

std::FILE* create_new_file(const char* path) { return std::fopen(path, "wbx"); }

file_kind kind_of_file(const char* path)
{
    struct stat st {};
    if (stat(path, &st) != 0)
        return no_file;
    if (S_ISDIR(st.st_mode))
        return directory_file;
    return S_ISREG(st.st_mode) ? regular_file : special_file;
}

int replace_file(const char* from, const char* to) { return std::rename(from, to); }

std::size_t directory_part_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::size_t(slash - path + 1) : 0;
}

void remove_file(const char* path) { unlink(path); }

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

void catch_interrupts(void (*handler)(int))
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction wanted {};
        wanted.sa_handler = handler;
        sigemptyset(&wanted.sa_mask);
        // Other interrupts wait while the handler runs; this one can end it.
        for (int other : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&wanted.sa_mask, other);
        sigdelset(&wanted.sa_mask, sig);
        wanted.sa_flags = SA_NODEFER;
        sigaction(sig, &wanted, nullptr);
    }
}

bool is_terminal(std::FILE* file) { return isatty(fileno(file)) != 0; }

void fail_writes_past_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

void die_of_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // not blocked (SA_NODEFER): the default action ends the process here
    _exit(128 + sig);
}

#endif
