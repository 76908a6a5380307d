#include "output_stream.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/picture_formats.h"
#include "system/files.h"
#include "system/interrupts.h"
#include "system/names.h"

int write_error = 0;

namespace {

std::FILE* output_file = nullptr;
const char* output_program = "plorvane";

// Longer paths are refused by the system anyway (PATH_MAX on Linux).
constexpr std::size_t max_path = max_path_length;

char target_path[max_path];     // the name the file gets when complete
char temp_path[max_path + 48];  // the name it is written under
// Set while temp_path names a file of ours that an interrupt must remove.
volatile std::sig_atomic_t temp_exists = 0;

// The stream's buffer, reused for every file instead of one allocated per stream.
// It holds a whole PMT file of the largest crop, so that each file reaches the
// kernel in one write, when it is closed: a few system calls per file cost more
// than copying the pixels once.
static_assert(output_buffer_bytes == pmt_pixels_at + picture_width * picture_height);
char stream_buffer[output_buffer_bytes];

void on_interrupt(int sig)
{
    if (temp_exists)
        remove_file(temp_path);
    die_of_signal(sig);
}

// Marks temp_path as ours or not, after (or before) its bytes are all in place,
// so that an interrupt never sees a name half-written.
void set_temp_exists(bool exists)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temp_exists = exists;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Creates the temporary file beside target_path and opens it as the stream, or
// returns null. The process id and a counter make the name this run's own; the
// exclusive create settles any clash with a file left by an earlier process of
// that id, and only then does the counter move on. Each file is renamed away
// before the next is created, so one name serves them all.
std::FILE* create_temp_file()
{
    static unsigned long pid = 0;
    static unsigned long counter = 0;
    if (pid == 0)
        pid = current_process_id();
    const int dir_length = int(directory_part_length(target_path));
    for (int attempt = 0; attempt < 100; ++attempt, ++counter) {
        std::snprintf(temp_path, sizeof temp_path, "%.*s.%s-%lu-%lu", dir_length, target_path,
                      output_program, pid, counter);
        // Created and marked as one step: an interrupt removes the file only
        // once this process has made it, and always once it has.
        hold_interrupts();
        std::FILE* file = create_new_file(temp_path);
        const int reason = errno;
        set_temp_exists(file != nullptr);
        release_interrupts();
        if (file)
            return file;
        if (reason != EEXIST) {
            errno = reason;
            break;
        }
    }
    return nullptr;
}

int refresh_write_error()
{
    write_error = std::ferror(output_file) ? 1 : 0;
    return write_error;
}

}  // namespace

void set_output_program(const char* program) { output_program = program; }

void open_output(const char* name)
{
    write_error = 1;
    output_file = nullptr;
    if (std::strlen(name) >= sizeof target_path) {
        errno = ENAMETOOLONG;
        return;
    }
    std::strcpy(target_path, name);
    output_file = create_temp_file();
    if (!output_file)
        return;
    write_error = 0;
    // Should this fail, the stream keeps a buffer of its own.
    setvbuf(output_file, stream_buffer, _IOFBF, sizeof stream_buffer);
}

int close_output()
{
    if (!output_file)
        return write_error = 1;
    // fclose flushes what the stream still holds; a full disk often shows only there.
    // errno keeps the first failure's reason, for callers that report it.
    bool ok = !std::ferror(output_file);
    int reason = errno;
    if (std::fclose(output_file) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    output_file = nullptr;
    // Renamed or removed, then unmarked: an interrupt in between finds no file
    // of that name, which is still this process's own.
    if (ok && !replace_file(temp_path, target_path)) {
        ok = false;
        reason = errno;
    }
    if (!ok)
        remove_file(temp_path);
    set_temp_exists(false);
    errno = reason;
    write_error = ok ? 0 : 1;
    return write_error;
}

int put_bytes(const void* block, std::size_t count)
{
    std::fwrite(block, 1, count, output_file);
    return refresh_write_error();
}

int put_byte(unsigned value)
{
    std::fputc(int(value & 0xFF), output_file);
    return refresh_write_error();
}

int put_word(unsigned value)
{
    std::fputc(int(value & 0xFF), output_file);
    std::fputc(int((value >> 8) & 0xFF), output_file);
    return refresh_write_error();
}

int put_dword(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        std::fputc(int((value >> shift) & 0xFF), output_file);
    return refresh_write_error();
}

void remove_output_on_interrupt() { catch_interrupts(on_interrupt); }

void abandon_output()
{
    if (temp_exists)
        remove_file(temp_path);
}
