#include "djp_reader.h"

#include <cstdlib>

#include "image_store.h"
#include "system/files.h"

djp_status read_djp(std::FILE* in)
{
    // Header bytes one at a time. A byte that cannot be read counts as -1, so a
    // header cut short can never give a zero word at offset 10.
    int b[djp_header_size];
    for (int& byte : b)
        byte = std::fgetc(in);
    const int width = b[djp_width_at] + 256 * b[djp_width_at + 1];
    const int height = b[djp_height_at] + 256 * b[djp_height_at + 1];
    const int word10 = b[djp_zero_at] + 256 * b[djp_zero_at + 1];

    if (word10 != 0)
        return DJP_UNSUPPORTED;
    if (width != image_width || height != image_height)
        return DJP_BAD_SIZE;

    // Straight into the store. Reaching the end of the file early is no error:
    // how much came does not matter (the store is 0 past it), only whether a
    // read failed.
    std::size_t came = std::fread(palette, 1, palette_size, in);
    came += std::fread(pixels, 1, std::size_t{image_width} * image_height, in);
    static_cast<void>(came);
    return std::ferror(in) ? DJP_READ_FAILED : DJP_LOADED;
}

const char* djp_message(djp_status status)
{
    switch (status) {
    case DJP_LOADED:
        return "";
    case DJP_OPEN_FAILED:
        return "file open error\n";
    case DJP_UNSUPPORTED:
        // "unsupported DJP" in Shift-JIS
        return "\x96\xA2\x91\xCE\x89\x9E\x82\xCC"
               "DJP"
               "\x82\xBE\x82\xED\n";
    case DJP_BAD_SIZE:
        // "sorry, only 640x400 pictures are supported" in Shift-JIS
        return "\x82\xB2\x82\xDF\x82\xF1"
               ",640x400"
               "\x89\xE6\x91\x9C\x88\xC8\x8A"
               "O"
               "\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC8\x82\xCC\n";
    case DJP_READ_FAILED:
        return "file read error\n";
    }
    return "";
}

void load_djp(const char* path)
{
    std::FILE* in = open_input_file(path);
    const djp_status status = in ? read_djp(in) : DJP_OPEN_FAILED;
    if (status != DJP_LOADED) {
        std::fputs(djp_message(status), stdout);
        std::exit(1);
    }
    std::fclose(in);
}
