// png2djp: turns a 640 x 400 indexed or grey PNG into the DJP file that plorvane
// reads, keeping every pixel's palette index exactly.
#include <cstdio>
#include <string>
#include <vector>

#include "companions/common/file_io.h"
#include "png_to_djp.h"

namespace {

const char program[] = "png2djp";
const char usage_text[] = "usage: png2djp INPUT.png OUTPUT.DJP\n"
                          "Turns a 640x400 indexed or grey PNG into a DJP picture for plorvane;\n"
                          "'-' is standard input or output.\n"
                          "  --help     show this help and exit\n"
                          "  --version  show the version and exit\n";

// A 640 x 400 PNG is far smaller, even with large ancillary chunks.
constexpr std::size_t input_limit = std::size_t{64} << 20;

int run(int argc, char** argv)
{
    const char* in_name = nullptr;
    const char* out_name = nullptr;
    if (const program_end end =
            read_input_and_output(argc, argv, program, usage_text, {}, in_name, out_name))
        return *end;

    working_on(in_name);  // what an out-of-memory message names
    std::vector<std::uint8_t> data;
    if (failure problem = read_whole_input(in_name, input_limit, data); problem)
        return report_failure(in_name, problem);
    const djp_result djp = png_to_djp(data.data(), data.size());
    if (djp.error)
        return report_failure(in_name, djp.error);
    for (const std::string& note : djp.notes)
        report_note(in_name, note);
    if (failure problem = write_whole_output(out_name, djp.file); problem)
        return report_failure(out_name, problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 1); }
