#include "pmt_writer.h"

#include <cstring>

namespace {

// Where a crop's rows are laid end to end so that they go out in one write.
std::uint8_t crop_buffer[plane_size];

pmt_status give_up()
{
    close_output();
    return PMT_WRITE_FAILED;
}

}  // namespace

pmt_status write_pmt(const char* name, int x, int y, int width, int height)
{
    open_output(name);
    if (write_error)
        return PMT_CANNOT_CREATE;

    put_bytes("Pm", pmt_header::magic);
    if (write_error)
        return give_up();
    put_byte(8);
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
    for (std::size_t i = 0; i < pmt_header::padding; ++i)
        put_byte(0);
    if (write_error)
        return give_up();

    put_bytes(palette, palette_size);
    if (write_error)
        return give_up();

    for (int r = 0; r < height; ++r)
        std::memcpy(crop_buffer + std::size_t(r) * width,
                    pixels + std::size_t(y + r) * image_width + x, std::size_t(width));
    put_bytes(crop_buffer, std::size_t(width) * height);

    // The close reports anything the stream met, and puts the file in place.
    return close_output() ? PMT_WRITE_FAILED : PMT_OK;
}
