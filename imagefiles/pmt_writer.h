// PMT writer: writes one crop of the image store as a PMT file, through a small
// output stream. All numbers in a PMT file are little-endian. Layout:
//   0   64 bytes        header (see pmt_header below)
//   64  768 bytes       palette, as loaded
//   832 width x height  the crop's pixels, top row first, rows back to back
// A file only ever appears complete: it is written under a temporary name in the
// same directory and renamed onto its own name once written and closed cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image_store.h"

// Header fields in the order written.
namespace pmt_header {
inline constexpr std::size_t magic = 2;           // "Pm"
inline constexpr std::size_t depth = 1;           // 8
inline constexpr std::size_t reserved = 1;        // 0
inline constexpr std::size_t size = 2 + 2;        // width, height
inline constexpr std::size_t origin = 2 + 2;      // x, y in the source picture
inline constexpr std::size_t zero_words = 2 + 2;  // 0, 0
inline constexpr std::size_t one_words = 2 + 2;   // 1, 1
inline constexpr std::size_t zero_dword = 4;      // 0
inline constexpr std::size_t padding = 40;        // all 0
}  // namespace pmt_header

inline constexpr std::size_t pmt_header_size =
    pmt_header::magic + pmt_header::depth + pmt_header::reserved + pmt_header::size +
    pmt_header::origin + pmt_header::zero_words + pmt_header::one_words + pmt_header::zero_dword +
    pmt_header::padding;
static_assert(pmt_header_size == 64);
inline constexpr std::size_t pmt_pixels_offset = pmt_header_size + palette_size;

// ---- Output stream: one output file at a time ----

// The open output stream, or null.
extern std::FILE* output_file;

// 0 while the current output file is fine; non-zero once it could not be
// created or the stream reported an error. Reset by open_output.
extern int write_error;

// Starts the output file that will be called name. Clears write_error, then
// creates a fresh temporary file beside name (mode 0666 less the umask); sets
// write_error when that fails, leaving no stream open.
void open_output(const char* name);

// Ends the current output file. When nothing failed, the file is closed and renamed
// onto its name, replacing any file of that name; otherwise the temporary file is
// removed and write_error set. Returns write_error: 0 means the file is in place.
int close_output();

// Each writes to output_file, which must be open, refreshes write_error from the
// stream's error indicator and returns it. Words and dwords go out low byte first;
// only the low 8, 16 or 32 bits of the value are written.
int put_bytes(const void* block, std::size_t count);
int put_byte(unsigned value);
int put_word(unsigned value);
int put_dword(std::uint32_t value);

// ---- PMT writer ----

enum pmt_status {
    PMT_OK = 0,             // the file stands complete under its name
    PMT_CANNOT_CREATE = 2,  // nothing was created
    PMT_WRITE_FAILED = 3,   // writing, closing or renaming failed; nothing was left behind
};

// Writes the crop of the image store with left column x, top row y and the given
// size to the file name. The crop must lie inside the 640 x 400 picture.
pmt_status write_pmt(const char* name, int x, int y, int width, int height);
