// Fuzz target: png2djp's conversion fed arbitrary bytes. Whatever the bytes, it
// must end in a DJP that plorvane takes (the fixed header, whole palette and
// pixels) or in a reason and no file, within bounded memory and without a crash.
#include <cstdint>
#include <cstring>

#include "companions/png2djp/png_to_djp.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const djp_result result = png_to_djp(data, size);
    if (result.error) {
        fuzz_check(result.file.empty(), "a refused input left a file");
        return 0;
    }
    static const std::uint8_t header[12] = {'D', 'J', 'P', 0, 0, 0, 0x80, 0x02, 0x90, 0x01, 0, 0};
    fuzz_check(result.file.size() == 12 + 768 + 640 * 400, "file size");
    fuzz_check(std::memcmp(result.file.data(), header, sizeof header) == 0, "header");
    return 0;
}
