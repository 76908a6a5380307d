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
    // CREATE_NEW makes the create exclusive. FILE_SHARE_DELETE lets an interrupt,
    // whose handler the C runtime runs on another thread while this one still
    // holds the file open, delete it: it is gone once the process ends.
    const HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS      ? EEXIST
                : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                                 : EACCES;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file)
        _close(fd);
    return file;
}

file_kind kind_of_file(const char* path)
{
    // The C runtime's stat takes no separator after a folder's name, but a
    // root's ("\\", "Z:\\").
    char name[4096];
    std::size_t n = std::strlen(path);
    const char* looked_at = path;
    if (n < sizeof name) {
        std::memcpy(name, path, n + 1);
        while (n > 1 && (name[n - 1] == '\\' || name[n - 1] == '/') && !(n == 3 && name[1] == ':'))
            name[--n] = '\0';
        looked_at = name;
    }
    struct _stat64 st {};
    if (_stat64(looked_at, &st) != 0)
        return no_file;
    if (st.st_mode & _S_IFDIR)
        return directory_file;
    return st.st_mode & _S_IFREG ? regular_file : special_file;
}

std::FILE* open_regular_file(const char* path, file_kind& kind)
{
    // Nothing there blocks an open; what is checked is what is opened, near enough.
    kind = kind_of_file(path);
    return kind == regular_file ? std::fopen(path, "rb") : nullptr;
}

namespace {

// The volume and file index of path, or false.
bool file_identity(const char* path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

namespace {

file_id id_of_handle(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    file_id id;
    if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
        id.known = true;
        id.device = info.dwVolumeSerialNumber;
        id.number =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return id;
}

}  // namespace

file_id id_of_file(const char* path)
{
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const file_id id = id_of_handle(h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return id;
}

file_id id_of_stream(std::FILE* stream)
{
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK)
        return {};
    return id_of_handle(h);
}

bool same_file(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return file_identity(a, x) && file_identity(b, y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

long name_as_utf8(const char* name, std::size_t size, char* out, std::size_t room)
{
    if (size == 0 || size > 32767)
        return -1;
    wchar_t text[32767];
    const int wide = MultiByteToWideChar(CP_ACP, 0, name, int(size), text, 32767);
    if (wide <= 0)
        return -1;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, wide, room ? out : nullptr, int(room),
                                          nullptr, nullptr);
    return bytes > 0 ? bytes : -1;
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

char separator_for(const char* folder)
{
    for (std::size_t i = std::strlen(folder); i > 0; --i)
        if (folder[i - 1] == '\\' || folder[i - 1] == '/')
            return folder[i - 1];
    return '/';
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

namespace {

// The C runtime runs an interrupt's handler on a thread of its own: holding
// interrupts back is holding this lock, which the handler takes first.
SRWLOCK interrupt_lock = SRWLOCK_INIT;
void (*interrupt_handler)(int) = nullptr;

void on_interrupt(int sig)
{
    AcquireSRWLockExclusive(&interrupt_lock);
    interrupt_handler(sig);
}

}  // namespace

void catch_interrupts(void (*handler)(int))
{
    interrupt_handler = handler;
    for (int sig : {SIGINT, SIGTERM, SIGBREAK})
        if (std::signal(sig, on_interrupt) == SIG_IGN)
            std::signal(sig, SIG_IGN);
}

void stop_catching_interrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }

void hold_interrupts() { AcquireSRWLockExclusive(&interrupt_lock); }

void release_interrupts() { ReleaseSRWLockExclusive(&interrupt_lock); }

void keep_interrupts_off_this_thread() {}

bool is_terminal(std::FILE* file) { return _isatty(_fileno(file)) != 0; }

void set_binary_mode(std::FILE* file)
{
    std::fflush(file);
    _setmode(_fileno(file), _O_BINARY);
}

void fail_writes_past_file_size_limit() {}

int hold_folder(const char* folder, const char* lock_name)
{
    const std::size_t n = std::strlen(folder);
    char path[MAX_PATH];
    if (n + 1 + std::strlen(lock_name) >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(path, folder);
    if (n && folder[n - 1] != '\\' && folder[n - 1] != '/')
        std::strcat(path, "\\");
    std::strcat(path, lock_name);
    // Made new, so that a file of that name that was there is never truncated
    // or deleted: held open by another run (a sharing violation), or some
    // other file, which the folder must then not hold.
    const HANDLE lock = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE)
        return 1;  // kept open, for the process's life
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) {
        const HANDLE there = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (there == INVALID_HANDLE_VALUE)
            error = GetLastError();
        else
            CloseHandle(there);
    }
    if (error == ERROR_SHARING_VIOLATION)
        return 0;
    errno = error == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return -1;
}

void die_of_signal(int)
{
    // The handler runs on a thread of its own: ending the process from there
    // through the runtime's exit, while the main thread may be exiting too,
    // can leave both waiting on each other. TerminateProcess ends every thread
    // at once, with status 3, what the default action of an interrupt gives.
    TerminateProcess(GetCurrentProcess(), 3);
    std::_Exit(3);
}

#else

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The signals that end a process by default and that a handler can catch.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

}  // namespace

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

std::FILE* open_regular_file(const char* path, file_kind& kind)
{
    // Only a regular file is opened; O_NONBLOCK, so that a FIFO swapped in
    // meanwhile opens at once instead of waiting for a writer, and then what
    // was opened is looked at.
    kind = kind_of_file(path);
    if (kind != regular_file)
        return nullptr;
    kind = no_file;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    kind = S_ISREG(st.st_mode) ? regular_file : S_ISDIR(st.st_mode) ? directory_file : special_file;
    std::FILE* file = kind == regular_file ? fdopen(fd, "rb") : nullptr;
    if (!file)
        close(fd);
    return file;
}

bool same_file(const char* a, const char* b)
{
    struct stat x {
    }, y{};
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

file_id id_of_file(const char* path)
{
    struct stat st {};
    if (stat(path, &st) != 0)
        return {};
    return {true, static_cast<unsigned long long>(st.st_dev),
            static_cast<unsigned long long>(st.st_ino)};
}

file_id id_of_stream(std::FILE* stream)
{
    struct stat st {};
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, static_cast<unsigned long long>(st.st_dev),
            static_cast<unsigned long long>(st.st_ino)};
}

int replace_file(const char* from, const char* to) { return std::rename(from, to); }

long name_as_utf8(const char*, std::size_t, char*, std::size_t) { return -1; }

char separator_for(const char*) { return '/'; }

std::size_t directory_part_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::size_t(slash - path + 1) : 0;
}

void remove_file(const char* path) { unlink(path); }

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

void catch_interrupts(void (*handler)(int))
{
    for (int sig : ending_signals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction wanted {};
        wanted.sa_handler = handler;
        sigemptyset(&wanted.sa_mask);
        // Other interrupts wait while the handler runs; this one can end it.
        for (int other : ending_signals)
            sigaddset(&wanted.sa_mask, other);
        sigdelset(&wanted.sa_mask, sig);
        wanted.sa_flags = SA_NODEFER;
        sigaction(sig, &wanted, nullptr);
    }
}

bool is_terminal(std::FILE* file) { return isatty(fileno(file)) != 0; }

void stop_catching_interrupts() {}

void set_binary_mode(std::FILE*) {}

void fail_writes_past_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

sigset_t interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals)
        sigaddset(&set, sig);
    return set;
}

}  // namespace

void hold_interrupts()
{
    const sigset_t set = interrupts();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts()
{
    const sigset_t set = interrupts();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void keep_interrupts_off_this_thread()
{
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int hold_folder(const char* folder, const char*)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 1;  // kept open, for the process's life
    const int error = errno;
    close(fd);
    errno = error;
    return error == EWOULDBLOCK ? 0 : -1;
}

void die_of_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // not blocked (SA_NODEFER): the default action ends the process here
    _exit(128 + sig);
}

#endif
