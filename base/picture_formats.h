// The two picture formats, each stated once: where every field lies, how big it
// is, and the fixed values the tool writes. Shared by the DJP reader, the PMT
// writer, the picture companions and the benchmark's yardstick (a C program, so
// this header is plain C as well as C++). Every number is little-endian.
#ifndef PLORVANE_PICTURE_FORMATS_H
#define PLORVANE_PICTURE_FORMATS_H

// The one kind of picture the tool takes: 640 x 400, one byte per pixel.
enum {
    picture_width = 640,
    picture_height = 400,
    palette_bytes = 768,  // 256 entries of 3 bytes; their meaning is not interpreted
};

// DJP, as read.
enum {
    djp_width_at = 6,   // 16 bits, must be 640; bytes 0-5 are not examined
    djp_height_at = 8,  // 16 bits, must be 400
    djp_zero_at = 10,   // 16 bits, must be 0
    djp_header_size = 12,
    djp_palette_at = 12,
    djp_pixels_at = djp_palette_at + palette_bytes,  // 780: width x height, top row first
};

// PMT, as written: a 64-byte header, the palette, then the pixels.
enum {
    pmt_magic_at = 0,  // "Pm"
    pmt_magic_size = 2,
    pmt_depth_at = 2,  // one byte, pmt_depth
    pmt_depth = 8,
    pmt_reserved_at = 3,     // one byte, 0
    pmt_width_at = 4,        // 16 bits
    pmt_height_at = 6,       // 16 bits
    pmt_x_at = 8,            // 16 bits: the crop's left column in the source
    pmt_y_at = 10,           // 16 bits: the crop's top row in the source
    pmt_zero_words_at = 12,  // two 16-bit words, 0 and 0
    pmt_one_words_at = 16,   // two 16-bit words, 1 and 1
    pmt_zero_dword_at = 20,  // 32 bits, 0
    pmt_padding_at = 24,     // pmt_padding_size bytes, all 0
    pmt_padding_size = 40,
    pmt_header_size = 64,
    pmt_palette_at = 64,
    pmt_pixels_at = pmt_palette_at + palette_bytes,  // 832: width x height, rows back to back
};

#define PMT_MAGIC "Pm"

// The largest value of a PMT's 16-bit fields (size and origin).
enum { pmt_field_max = 65535 };

// The crop set the tool writes, and pmtcrops by default: left offsets and right
// trims 0 to crop_steps - 1, rows crop_top to crop_top + crop_height - 1.
enum {
    crop_top = 5,
    crop_height = 393,
    crop_bottom = picture_height - crop_top - crop_height,  // rows left out below: 2
    crop_steps = 8,
};

// The 16-bit value stored low byte first at p, and the storing of one.
static inline unsigned get_le16(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }
static inline void put_le16(unsigned char* p, unsigned value)
{
    p[0] = (unsigned char)(value & 0xFF);
    p[1] = (unsigned char)(value >> 8 & 0xFF);
}

#endif
