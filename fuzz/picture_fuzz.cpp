// Fuzz target: the picture readers the companions use (PNG, PMT, DJP) fed
// arbitrary bytes, and pmtcmp's comparison of what they read. A picture read
// must be whole (its pixels and palette of the sizes it claims, within the
// bound) and the same as itself, with a difference picture of its size (drawn
// for small pictures).
#include <cstdint>
#include <string>

#include "companions/common/any_picture.h"
#include "fuzz_check.h"
#include "views/difference_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    picture p;
    std::string notes;
    if (read_any_picture(data, size, p, notes))
        return 0;
    fuzz_check(p.width > 0 && p.height > 0, "an empty picture was taken");
    const std::size_t pixels = std::size_t(p.width) * std::size_t(p.height);
    fuzz_check(pixels <= max_picture_pixels, "a picture over the bound was taken");
    fuzz_check(p.pixels.size() == pixels, "pixels of another size than the picture's");
    fuzz_check(p.palette.size() == 768, "palette size");
    outcome c;
    fuzz_check(compare_pictures(p, p, true, c) == place_known && !differs(c),
               "a picture differs from itself");
    // Small pictures only: drawing a large one would take the fuzzer's time.
    if (pixels <= 1 << 16)
        fuzz_check(difference_picture(p, p, c.record).size() == pixels * 3,
                   "difference picture size");
    return 0;
}
