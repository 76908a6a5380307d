#include "pmt_writer.h"

#include <cassert>

static_assert(pmt_padding_at + pmt_padding_size == pmt_header_size);
static_assert(pmt_pixels_at == 832 && djp_pixels_at == 780);

const char* pmt_message(pmt_status status)
{
    switch (status) {
    case PMT_OK:
        return "";
    case PMT_CANNOT_CREATE:
        return "file create error";
    case PMT_WRITE_FAILED:
        break;
    }
    return "file write error";
}

void put_pmt_header(int width, int height, int x, int y)
{
    put_bytes(PMT_MAGIC, pmt_magic_size);
    put_byte(pmt_depth);
    put_byte(0);
    put_word(unsigned(width));
    put_word(unsigned(height));
    put_word(unsigned(x));
    put_word(unsigned(y));
    put_word(0);
    put_word(0);
    put_word(1);
    put_word(1);
    put_dword(0);
    for (int i = 0; i < pmt_padding_size; ++i)
        put_byte(0);
}

void put_pmt_file(const std::uint8_t* colours, const std::uint8_t* first, std::size_t stride,
                  int width, int height, int x, int y)
{
    put_pmt_header(width, height, x, y);
    put_bytes(colours, palette_size);
    // Rows go straight from the picture into the stream's buffer.
    for (int r = 0; r < height; ++r)
        put_bytes(first + std::size_t(r) * stride, std::size_t(width));
}

pmt_status write_pmt(const char* name, int x, int y, int width, int height)
{
    assert(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= image_width &&
           y + height <= image_height);
    open_output(name);
    if (write_error)
        return PMT_CANNOT_CREATE;

    // The stream's buffer holds the whole file, so no error can show before the
    // close: everything is put first and the close reports what went wrong.
    put_pmt_file(palette, pixels + std::size_t(y) * image_width + x, image_width, width, height, x,
                 y);
    return close_output() ? PMT_WRITE_FAILED : PMT_OK;
}
