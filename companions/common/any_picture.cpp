/*
 * Turns bytes or a named file into a picture: bytes with the PNG signature go to read_png, all
 * others to parse_picture. read_picture loads the file through read_whole_input and passes the
 * bytes on, with the flag that they are only the start of a larger file. Both return the failure
 * and use notes for what a successful read lost or filled in.
 */
#include "any_picture.h"

#include <vector>

#include "file_io.h"
#include "png/png_files.h"

namespace {

std::string djp_cut_short(std::size_t missing)
{
    return "DJP file cut short by " + std::to_string(missing) +
           (missing == 1 ? " byte" : " bytes") + ", read as 0";
}

}  // namespace

failure read_any_picture(const std::uint8_t* data, std::size_t size, picture& out,
                         std::string& notes, bool longer, bool by_index)
{
    notes.clear();
    if (is_png(data, size)) {
        // read_picture sets longer after cutting the data at max_input_bytes, so size is then the
        // bound that the message names.
        if (longer)
            return "a PNG " + larger_than(size);
        png_reading reading;
        reading.by_index = by_index;
        failure problem = read_png(data, size, out, reading);
        if (!problem && reading.dropped_transparency)
            notes = "transparency dropped";
        return problem;
    }
    failure problem = parse_picture(data, size, out, longer);
    if (!problem && out.missing)
        notes = djp_cut_short(out.missing);
    return problem;
}

failure read_picture(const std::string& name, picture& p, std::string& notes, load_options options)
{
    working_on(name);
    // The file's bytes, in room kept from file to file, as long as it is not
    // large: one picture after another (pmtcmp's pairs) costs no new pages.
    static std::vector<std::uint8_t> data;
    // Runs on each return: the static buffer outlives the call, and swapping with an empty vector
    // gives back room that clear() would keep.
    struct shrink {
        ~shrink()
        {
            if (data.capacity() > (std::size_t{16} << 20))
                std::vector<std::uint8_t>().swap(data);
        }
    } after;
    bool longer = false;  // a DJP may have anything after its pixels
    notes.clear();
    failure problem =
        read_whole_input(name.c_str(), max_input_bytes, data, &longer, options.regular_only);
    if (!problem)
        problem = options.png ? read_any_picture(data.data(), data.size(), p, notes, longer,
                                                 options.by_index)
                              : parse_picture(data.data(), data.size(), p, longer);
    // With options.png set, read_any_picture has already written this note.
    if (!problem && !options.png && p.missing)
        notes = djp_cut_short(p.missing);
    return problem;
}
