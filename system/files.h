// Files as the tool and its companions need them beyond standard C and C++:
// opening, creating new, looking at what stands under a name, replacing one
// file by another, holding a folder, and the standard streams' modes. One
// implementation per system: files_posix.cpp, files_windows.cpp.
#pragma once

#include <cstdio>

// The most bytes the programs give a path, with its terminating zero (Linux's
// PATH_MAX).
enum { max_path_length = 4096 };

// Opens path for binary reading. Null when it cannot be opened, and also when it
// is a directory (which POSIX would open, only for every read to fail).
std::FILE* open_input_file(const char* path);

// Creates path for binary writing; fails, with errno EEXIST, when anything of
// that name exists. The file gets a plain create's mode (0666 less the umask).
// remove_file can remove it while it is open, from a handler of
// catch_interrupts (on Windows, it is gone once the process ends).
std::FILE* create_new_file(const char* path);

// What stands under a name (a link followed): nothing (or nothing that can be
// looked at), a regular file, a directory, or something else (a device, a
// FIFO, a socket); with nothing, error says why (an errno value: ENOENT when
// there is nothing of that name), else it is 0. A folder's name may end in
// separators ("mine/", and on Windows "mine\\").
enum file_kind { no_file, regular_file, directory_file, special_file };
struct file_look {
    file_kind kind;
    int error;
};
file_look look_at_file(const char* path);

// Opens path for binary reading when it is a regular file (or a link to one),
// without ever blocking, as opening a FIFO would. Null otherwise, with kind
// telling what stands there (no_file: errno tells why).
std::FILE* open_regular_file(const char* path, file_kind& kind);
// Its second half, for a name looked at already that may stand for something
// else by now: opens path without blocking, then keeps what it opened only
// where that is a regular file, kind telling what it was.
std::FILE* open_if_regular(const char* path, file_kind& kind);

// Whether the names a and b both exist and are the same file (by device and
// file number), so that writing one would destroy the other.
bool same_file(const char* a, const char* b);

// What tells one file from another: its device and file number (on Windows
// its volume and file index), when known.
struct file_id {
    bool known = false;
    unsigned long long device = 0, number = 0;
    bool operator==(const file_id& o) const
    {
        return known && o.known && device == o.device && number == o.number;
    }
};

// The file a name stands for (a link followed), when it exists.
file_id id_of_file(const char* path);

// The file an open stream reads or writes (standard input or output), when it
// is a regular file: a pipe, a terminal or a device is no file to destroy.
file_id id_of_stream(std::FILE* stream);

// Moves the file from onto the name to, replacing a file of that name as one
// step. Returns whether it did.
bool replace_file(const char* from, const char* to);

// Holds the folder for this process alone until the process ends (the system
// lets go even of a process that is killed): held, held by another process,
// or not held, error then telling why (an errno value). POSIX: a lock on
// the folder itself (flock), no file; Windows: a hidden file lock_name made
// new in it, open for this process alone and deleted when the process ends
// (a file of that name already there is left as it is: not held, EEXIST).
enum folder_hold { folder_held, folder_held_elsewhere, folder_not_held };
struct folder_holding {
    folder_hold hold;
    int error;
};
folder_holding hold_folder(const char* folder, const char* lock_name);

// Removes the file path. Safe to call from a signal handler.
void remove_file(const char* path);

// This process's id, to tell its temporary files from other runs'.
unsigned long current_process_id();

// Makes an already open stream (standard input or output, "-") carry bytes
// unchanged: on Windows, no CR LF for a line feed; nothing elsewhere.
void set_binary_mode(std::FILE* file);

// Whether file is a terminal, as a progress line needs.
bool is_terminal(std::FILE* file);
