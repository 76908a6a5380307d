// files.h on POSIX systems.
#include "files.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* open_input_file(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    struct stat st {};
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// The x makes check and create one step, so no other process can slip a file in between.
std::FILE* create_new_file(const char* path) { return std::fopen(path, "wbx"); }

file_look look_at_file(const char* path)
{
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as no_file, with ENOENT.
    if (stat(path, &st) != 0)
        return {no_file, errno};
    if (S_ISDIR(st.st_mode))
        return {directory_file, 0};
    return {S_ISREG(st.st_mode) ? regular_file : special_file, 0};
}

std::FILE* open_regular_file(const char* path, file_kind& kind)
{
    // Only a regular file is opened; O_NONBLOCK, so that a FIFO swapped in
    // meanwhile opens at once instead of waiting for a writer, and then what
    // was opened is looked at.
    kind = look_at_file(path).kind;
    return kind == regular_file ? open_if_regular(path, kind) : nullptr;
}

std::FILE* open_if_regular(const char* path, file_kind& kind)
{
    // Set first, so that a failed open or fstat leaves no_file.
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
    // A stream from fdopen owns the descriptor, so it is closed here only when there is none; if
    // fdopen itself failed, kind still says regular_file.
    if (!file)
        close(fd);
    return file;
}

bool same_file(const char* a, const char* b)
{
    struct stat x {
    }, y{};
    // File numbers are unique only within one device, so both must match; two hard links to one
    // file count as the same.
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

// rename works only within one file system; across two it fails and this returns false.
bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

void remove_file(const char* path) { unlink(path); }

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

bool is_terminal(std::FILE* file) { return isatty(fileno(file)) != 0; }

void set_binary_mode(std::FILE*) {}

folder_holding hold_folder(const char* folder, const char*)
{
    // The lock belongs to this open descriptor: O_CLOEXEC keeps a program started by exec from
    // inheriting it and holding the folder longer. A second call in this process opens the folder
    // anew and gets folder_held_elsewhere.
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {folder_not_held, errno};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {folder_held, 0};  // kept open, for the process's life
    // Saved before close, which may overwrite it.
    const int error = errno;
    close(fd);
    return {error == EWOULDBLOCK ? folder_held_elsewhere : folder_not_held, error};
}
