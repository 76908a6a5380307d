// The output stream: one output file at a time, written through a buffer that
// holds a whole file, with puts for bytes, blocks and little-endian numbers, and
// write_error, which mirrors the stream's error indicator after every put.
//
// A file only ever appears complete. It is written under a temporary name in the
// directory of its own name, ".PROGRAM-PID-N" (PROGRAM is "plorvane" unless
// set_output_program says otherwise), and renamed onto that name once
// written and closed without error; otherwise the temporary file is removed. A
// signal that ends the process (an interrupt, a closed pipe, a timer: those of
// catch_interrupts) removes it too, once remove_output_on_interrupt is on.
#pragma once

#include <cstddef>
#include <cstdint>

// The stream's buffer: a whole crop file, so that each reaches the kernel in
// one write.
inline constexpr std::size_t output_buffer_bytes = 832 + 640 * 400;

// 0 while the current output file is fine; non-zero once it could not be
// created or the stream reported an error. Reset by open_output.
extern int write_error;

// The program name the temporary files carry, so that a leftover tells who made
// it; program must outlive the process's output (a string literal).
void set_output_program(const char* program);

// Starts the output file that will be called name. Clears write_error, then
// creates a fresh temporary file beside name (mode 0666 less the umask); sets
// write_error when that fails, leaving no stream open.
void open_output(const char* name);

// Ends the current output file. When nothing failed, the file is closed and renamed
// onto its name, replacing any file of that name; otherwise the temporary file is
// removed and write_error set, with errno left as the first failure set it.
// Returns write_error: 0 means the file is in place.
int close_output();

// Each writes to the open output file, refreshes write_error from the stream's
// error indicator and returns it. Words and dwords go out low byte first; only
// the low 8, 16 or 32 bits of the value are written.
int put_bytes(const void* block, std::size_t count);
int put_byte(unsigned value);
int put_word(unsigned value);
int put_dword(std::uint32_t value);

// From now on an interrupting signal removes the temporary file being written,
// then ends the process by that same signal. Files already in place stay.
void remove_output_on_interrupt();

// Removes the temporary file being written, if any, for a process about to end
// at once (out of memory on another thread); safe from any thread.
void abandon_output();
