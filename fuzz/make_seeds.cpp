// make_seeds DIR: writes the seed inputs of the fuzz targets to DIR/djp and
// DIR/names: a valid picture with each header field spoiled and cut at each block,
// and names like those people type.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample/sample_picture.h"

namespace fs = std::filesystem;

namespace {

void write_seed(const fs::path& path, const std::vector<std::uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The flush pushes buffered bytes out, so a failed write shows here; a failed open does too,
    // since the stream stays in its failed state.
    if (!out.flush()) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_seeds DIR\n", stderr);
        return 2;
    }
    const fs::path djp = fs::path(argv[1]) / "djp";
    const fs::path names = fs::path(argv[1]) / "names";
    fs::create_directories(djp);
    fs::create_directories(names);

    const std::vector<std::uint8_t> valid = sample_djp();
    write_seed(djp / "valid", valid);
    // Each entry changes one byte of a little-endian header word: 0x40 at offset 6 turns width 640
    // (0x0280) into 576 (0x0240), and 0x02 at offset 9 turns height 400 (0x0190) into 656
    // (0x0290).
    const struct {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    } spoils[] = {{"word10", 10, 1},       {"word10-high", 11, 1}, {"width", 6, 0x40},
                  {"width-high", 7, 0x01}, {"height", 8, 0xE0},    {"height-high", 9, 0x02}};
    for (const auto& s : spoils) {
        std::vector<std::uint8_t> file = valid;
        file[s.offset] = s.value;
        write_seed(djp / s.name, file);
    }
    // 0, 5 and 11 end inside the 12-byte header, which read_djp refuses; 12 and 780 end just
    // before the palette and the pixels, 112 and 1780 inside them, and those load.
    for (std::size_t keep : {0, 5, 11, 12, 112, 780, 1780}) {
        write_seed(djp / ("cut-" + std::to_string(keep)),
                   std::vector<std::uint8_t>(valid.begin(), valid.begin() + long(keep)));
    }
    std::vector<std::uint8_t> longer = valid;
    longer.insert(longer.end(), 64, 0xEE);
    write_seed(djp / "trailing", longer);

    // In Shift-JIS 0x5C can be a pair's second byte, so "\x95\x5C" holds no separator. In the last
    // name 0x82 is a lead byte, but '/' cannot complete a pair and still separates.
    const char* examples[] = {"pic",         "pic.djp",           "pic.",     "old.dir\\pic",
                              "a:pic",       "d.x/pic",           "\x95\x5C", "x.\x95\x5Cy",
                              "d.x/pic\x95", "d.\xE3\x81\x82/pic"};
    int n = 0;
    for (const char* e : examples) {
        const std::string s = e;
        write_seed(names / ("name-" + std::to_string(n++)),
                   std::vector<std::uint8_t>(s.begin(), s.end()));
    }
    return 0;
}
