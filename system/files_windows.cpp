// files.h on Windows.
#include "files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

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

file_look look_at_file(const char* path)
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
        return {no_file, errno};
    if (st.st_mode & _S_IFDIR)
        return {directory_file, 0};
    return {st.st_mode & _S_IFREG ? regular_file : special_file, 0};
}

std::FILE* open_regular_file(const char* path, file_kind& kind)
{
    // Nothing there blocks an open; what is checked is what is opened, near enough.
    kind = look_at_file(path).kind;
    return kind == regular_file ? open_if_regular(path, kind) : nullptr;
}

std::FILE* open_if_regular(const char* path, file_kind& kind)
{
    std::FILE* file = std::fopen(path, "rb");
    kind = file ? look_at_file(path).kind : no_file;
    if (file && kind != regular_file) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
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

bool replace_file(const char* from, const char* to)
{
    // Another process that has the target open (a second run, a virus scanner)
    // makes the move fail for a moment with access denied or a sharing violation:
    // try again for a while before giving up.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
            return true;
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                          error == ERROR_LOCK_VIOLATION;
        if (!busy || attempt == 50)
            return false;
        Sleep(1);
    }
}

void remove_file(const char* path) { _unlink(path); }

unsigned long current_process_id() { return static_cast<unsigned long>(_getpid()); }

bool is_terminal(std::FILE* file) { return _isatty(_fileno(file)) != 0; }

void set_binary_mode(std::FILE* file)
{
    std::fflush(file);
    _setmode(_fileno(file), _O_BINARY);
}

folder_holding hold_folder(const char* folder, const char* lock_name)
{
    const std::size_t n = std::strlen(folder);
    char path[MAX_PATH];
    if (n + 1 + std::strlen(lock_name) >= sizeof path) {
        return {folder_not_held, ENAMETOOLONG};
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
        return {folder_held, 0};  // kept open, for the process's life
    DWORD why = GetLastError();
    if (why == ERROR_FILE_EXISTS) {
        const HANDLE there = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (there == INVALID_HANDLE_VALUE)
            why = GetLastError();
        else
            CloseHandle(there);
    }
    if (why == ERROR_SHARING_VIOLATION)
        return {folder_held_elsewhere, 0};
    return {folder_not_held, why == ERROR_FILE_EXISTS ? EEXIST : EACCES};
}
