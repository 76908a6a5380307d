// Fuzz target: the DJP reader fed arbitrary bytes. Whatever the bytes, the outcome
// must be the one the header calls for, and a loaded store must hold the file's
// bytes where the file has them and zero everywhere else.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/picture_formats.h"
#include "fuzz_check.h"
#include "imagefiles/djp_reader.h"
#include "imagefiles/image_store.h"

namespace {

djp_status expected_outcome(const std::uint8_t* data, std::size_t size)
{
    if (size < 12)
        return DJP_UNSUPPORTED;
    auto word = [&](std::size_t at) { return get_le16(data + at); };
    if (word(10) != 0)
        return DJP_UNSUPPORTED;
    if (word(6) != 640 || word(8) != 400)
        return DJP_BAD_SIZE;
    return DJP_LOADED;
}

// True when block, the part of the store filled from file offset `from` on, holds
// the file's bytes as far as the file goes and zero after that.
bool holds_file_bytes(const std::uint8_t* block, std::size_t length, const std::uint8_t* data,
                      std::size_t size, std::size_t from)
{
    static const std::uint8_t zeros[plane_size] = {};
    const std::size_t present = size > from ? std::min(size - from, length) : 0;
    return (present == 0 || std::memcmp(block, data + from, present) == 0) &&
           std::memcmp(block + present, zeros, length - present) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::memset(palette, 0, sizeof palette);
    std::memset(pixels, 0xA5, sizeof pixels);
    clear_image();

    // fmemopen wants a writable buffer of at least one byte.
    static std::vector<std::uint8_t> copy;
    copy.assign(data, data + size);
    copy.push_back(0);
    std::FILE* in = fmemopen(copy.data(), size, "rb");
    fuzz_check(in != nullptr, "fmemopen");
    const djp_status status = read_djp(in);
    std::fclose(in);

    fuzz_check(status == expected_outcome(data, size), "outcome");
    if (status != DJP_LOADED)
        return 0;
    fuzz_check(holds_file_bytes(palette, palette_size, data, size, 12), "palette");
    const std::size_t picture = std::size_t{image_width} * image_height;
    fuzz_check(holds_file_bytes(pixels, picture, data, size, 780), "pixels");
    fuzz_check(holds_file_bytes(pixels + picture, plane_size - picture, data, 0, 0), "spare rows");
    return 0;
}
