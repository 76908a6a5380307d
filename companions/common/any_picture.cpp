#include "any_picture.h"

#include "png_files.h"

std::string read_any_picture(const std::uint8_t* data, std::size_t size, picture& out,
                             std::string& notes, bool longer)
{
    notes.clear();
    if (is_png(data, size)) {
        if (longer)
            return "a PNG larger than " + std::to_string(size >> 20) + " MiB, which is refused";
        png_reading reading;
        std::string problem = read_png(data, size, out, reading);
        if (problem.empty() && reading.dropped_transparency)
            notes = "transparency dropped";
        return problem;
    }
    std::string problem = parse_picture(data, size, out, longer);
    if (problem.empty() && out.missing)
        notes = "DJP file cut short by " + std::to_string(out.missing) + " bytes, read as 0";
    return problem;
}
