// PNG files whose image data is damaged, cut short or incomplete, or whose
// chunks are spoiled, one fault per row: every reader refuses each, writes
// nothing, and says so; a whole file made the same way is read.
#include <gtest/gtest.h>

#include <chrono>

#include "png_support.h"
#include "test_support.h"

namespace {

// Wraps grey rows into PNG files, spoils each at one layer (the rows before compression, the zlib
// stream, or a finished chunk), and runs the companion programs on them in a scratch folder. The
// table of faults is built once and crossed with the table of readers, so a new row in either is
// tried against the whole of the other. Each refusal is judged by exit status, output, message,
// time taken and the files left behind. The remaining tests build sound files with the same
// helpers, which shows that a refusal comes from the fault and not from how the files are made.
constexpr int width = 640, height = 400;

struct damage {
    const char* what;
    bytes file;
    const char* reason;  // what the message says
};

// Most significant byte first, as PNG stores its integers: 0x80000001 gives 80 00 00 01.
bytes big_endian(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// The data is nine bytes: x, y and the unit. Both are signed in the file, so a negative origin is
// passed as its two's complement, -2^31 as 0x80000000.
bytes offset_chunk(std::uint32_t x, std::uint32_t y)
{
    bytes data = big_endian(x);
    const bytes second = big_endian(y);
    data.insert(data.end(), second.begin(), second.end());
    data.push_back(0);  // in pixels
    bytes chunk;
    append_png_chunk(chunk, "oFFs", data);
    return chunk;
}

// Built on the first call and kept until the program ends, so the reference stays good and every
// reader gets the same bytes.
const std::vector<damage>& damages()
{
    static const std::vector<damage> table = [] {
        const bytes raw = raw_grey_rows(width, height, false);
        const bytes stream = zlib_stream(raw);
        const bytes interlaced_raw = raw_grey_rows(width, height, true);
        // Pass 7 is the odd rows whole: the last height / 2 rows of width + 1 bytes.
        const bytes six_passes(interlaced_raw.begin(),
                               interlaced_raw.end() - long(height / 2 * (width + 1)));
        // One row is its filter byte and 640 pixels, 641 bytes. The 399 rows left are compressed
        // afresh, so the zlib stream itself is sound and only the row count is short.
        const bytes rows_but_last(raw.begin(), raw.end() - (width + 1));
        // Negative window bits make zlib write bare deflate, with neither header nor checksum.
        bytes no_header = zlib_stream(raw, -15);
        bytes bad_header = stream;
        // The two header bytes, read as one number, must divide by 31; a change of 1 in the second
        // always breaks that.
        bad_header[1] ^= 1;  // the header's check bits
        bytes flipped = stream;
        // The flip may upset the decoder at once or only give wrong bytes that the checksum
        // catches, so its row asks for no more than "damaged".
        flipped[flipped.size() / 2] ^= 0x10;
        bytes no_checksum = stream;
        // The last four bytes of a zlib stream are its Adler-32. All rows still decompress
        // correctly, so a reader that stops at the last row would miss this.
        std::fill(no_checksum.end() - 4, no_checksum.end(), 0);
        const bytes data_alone(no_checksum.begin(), no_checksum.end() - 4);
        bytes spoiled_offset = offset_chunk(4, 5);
        // The chunk's length and type take 8 bytes and x the next 4, so data byte 7 is the lowest
        // byte of y.
        spoiled_offset[8 + 7] ^= 1;  // y = 5 made 4, the CRC left as it was
        bytes spoiled_text;
        append_png_chunk(spoiled_text, "tEXt", from_string("Comment\0a picture"));
        // A chunk ends with its CRC, so this leaves the text itself intact.
        spoiled_text.back() ^= 1;
        bytes unknown_critical, critical_by_first_letter;
        append_png_chunk(unknown_critical, "ZZZZ", from_string("data"));
        // Critical by its first letter alone, the others lower case.
        append_png_chunk(critical_by_first_letter, "Zzzz", from_string("data"));
        bytes bad_crc = png_of_stream(width, height, false, {stream});
        bad_crc[bad_crc.size() - 12 - 1] ^= 1;  // the IDAT's CRC, before IEND's 12 bytes
        // In the invalid block type's row, 78 9C is a valid header (30876 = 31 * 996), and the low
        // three bits of 07 mark a final block of the reserved type 3.
        return std::vector<damage>{
            {"data ending before the last row",
             png_of_stream(width, height, false, {zlib_stream(rows_but_last)}),
             "damaged image data"},
            {"no rows at all", png_of_stream(width, height, false, {zlib_stream({})}),
             "damaged image data"},
            {"an interlaced file missing its last pass",
             png_of_stream(width, height, true, {zlib_stream(six_passes)}), "damaged image data"},
            {"junk", png_of_stream(width, height, false, {from_string("junk")}), "damaged"},
            {"a bad zlib header", png_of_stream(width, height, false, {bad_header}), "damaged"},
            {"raw deflate with no zlib header", png_of_stream(width, height, false, {no_header}),
             "damaged"},
            {"an invalid block type", png_of_stream(width, height, false, {{0x78, 0x9C, 0x07}}),
             "damaged"},
            {"one byte flipped", png_of_stream(width, height, false, {flipped}), "damaged"},
            {"a zeroed checksum", png_of_stream(width, height, false, {no_checksum}), "damaged"},
            {"a zeroed checksum in an IDAT of its own",
             png_of_stream(width, height, false, {data_alone, bytes(4, 0)}), "damaged"},
            {"the stream cut after the last row", png_of_stream(width, height, false, {data_alone}),
             "Not enough compressed data"},
            {"a critical chunk's CRC", bad_crc, "CRC error"},
            {"an oFFs chunk's CRC", png_of_stream(width, height, false, {stream}, spoiled_offset),
             "CRC error"},
            {"a text chunk's CRC", png_of_stream(width, height, false, {stream}, spoiled_text),
             "CRC error"},
            {"an unknown critical chunk",
             png_of_stream(width, height, false, {stream}, unknown_critical),
             "unknown critical chunk ZZZZ"},
            {"an unknown chunk critical by its first letter",
             png_of_stream(width, height, false, {stream}, critical_by_first_letter),
             "unknown critical chunk Zzzz"},
            {"an oFFs of -2^31",
             png_of_stream(width, height, false, {stream}, offset_chunk(0x80000000u, 0x80000000u)),
             "oFFs"},
        };
    }();
    return table;
}

struct reader {
    const char* name;
    const char* binary;
    int status;
    std::vector<std::string> args;  // besides the damaged file, which comes last
};

// pmtcmp gets the sound file first, so the damaged one is its second picture. Its failure status
// is 2 because 1 already means that the pictures differ.
const reader readers[] = {
    {"pmtcmp", PMTCMP_BINARY, 2, {"whole.png"}},
    {"png2djp", PNG2DJP_BINARY, 1, {}},
    {"pmtcrops", PMTCROPS_BINARY, 1, {}},
};

// An unknown chunk whose first letter is lower case is ancillary, whatever
// case the others have: it is passed over.
TEST(DamagedPng, AnAncillaryChunkByItsFirstLetterIsPassedOver)
{
    scratch_dir dir;
    bytes ancillary;
    append_png_chunk(ancillary, "zZZZ", from_string("data"));
    write_file(dir / "a.png",
               png_of_stream(width, height, false,
                             {zlib_stream(raw_grey_rows(width, height, false))}, ancillary));
    const run_result run = run_program(PNG2DJP_BINARY, {"a.png", "out.DJP"}, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(DamagedPng, EveryReaderRefusesEachFault)
{
    scratch_dir dir;
    // Written once, outside the loops: pmtcmp reads it in each of its runs, and the folder listing
    // below counts on it.
    write_file(
        dir / "whole.png",
        png_of_stream(width, height, false, {zlib_stream(raw_grey_rows(width, height, false))}));
    for (const reader& r : readers) {
        for (const damage& d : damages()) {
            // The same name is overwritten for every row, which keeps the expected prefix and
            // listing constant.
            write_file(dir / "damaged.png", d.file);
            std::vector<std::string> args = r.args;
            args.push_back("damaged.png");
            // Compared as text, since the fields are plain char pointers. png2djp's output name
            // has to follow its input.
            if (r.binary == std::string(PNG2DJP_BINARY))
                args.push_back("out.DJP");
            // The second allowed covers starting the program as well as the refusal.
            const auto start = std::chrono::steady_clock::now();
            const run_result run = run_program(r.binary, args, dir.path);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            EXPECT_EQ(run.status, r.status) << r.name << ", " << d.what << ": " << run.err;
            EXPECT_EQ(run.out, "") << r.name << ", " << d.what;
            // Searching backwards from position 0 can match only at the start. The message must
            // therefore open with the damaged file's name; blaming whole.png fails.
            const std::string prefix = std::string(r.name) + ": damaged.png: ";
            EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << r.name << ", " << d.what << ": " << run.err;
            EXPECT_NE(run.err.find(d.reason), std::string::npos)
                << r.name << ", " << d.what << ": " << run.err;
            // Neither an out.DJP nor a temporary file may remain, and the inputs must still be
            // there.
            EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"damaged.png", "whole.png"}))
                << r.name << ", " << d.what;
        }
    }
}

// The same files unspoiled are read: the faults above are the only difference.
TEST(DamagedPng, WholeFilesMadeAlikeAreRead)
{
    scratch_dir dir;
    const bytes raw = raw_grey_rows(width, height, false);
    write_file(dir / "plain.png", png_of_stream(width, height, false, {zlib_stream(raw)}));
    const bytes stream = zlib_stream(raw);
    // The sound twin of the zeroed checksum in its own IDAT: the stream is split at the same
    // place, with the checksum kept.
    write_file(dir / "split.png", png_of_stream(width, height, false,
                                                {bytes(stream.begin(), stream.end() - 4),
                                                 bytes(stream.end() - 4, stream.end())}));
    write_file(
        dir / "interlaced.png",
        png_of_stream(width, height, true, {zlib_stream(raw_grey_rows(width, height, true))}));
    // x is -2147483647, one above the value that is refused.
    write_file(dir / "placed.png", png_of_stream(width, height, false, {zlib_stream(raw)},
                                                 offset_chunk(0x80000001u, 7)));
    // Status 0 means equal pictures, so this checks the decoded pixels and not merely that the
    // files were accepted.
    for (const char* name : {"split.png", "interlaced.png"}) {
        const run_result r = run_program(PMTCMP_BINARY, {"plain.png", name}, dir.path);
        EXPECT_EQ(r.status, 0) << name << ": " << r.out << r.err;
    }
    // Against itself both origins agree, so status 0 shows just that the chunk was accepted.
    const run_result placed = run_program(PMTCMP_BINARY, {"placed.png", "placed.png"}, dir.path);
    EXPECT_EQ(placed.status, 0) << placed.err;
    const run_result converted =
        run_program(PNG2DJP_BINARY, {"interlaced.png", "out.DJP"}, dir.path);
    EXPECT_EQ(converted.status, 0) << converted.err;
}

// Origins at the ends of oFFs's range, 1 - 2^31 and 2^31 - 1, are read as
// they stand (only -2^31 is refused): a difference at the picture's first
// pixel lies there in the source.
TEST(DamagedPng, OriginsAtTheEndsOfTheRangeAreRead)
{
    scratch_dir dir;
    const int w = 8, h = 4;
    bytes raw = raw_grey_rows(w, h, false);
    // The expected file must be written before raw is changed below. With y at 2^31 - 1, the
    // fourth row lies at 2147483650, past a 32-bit int.
    write_file(dir / "e.png", png_of_stream(w, h, false, {zlib_stream(raw)},
                                            offset_chunk(0x80000001u, 0x7FFFFFFFu)));
    raw[1] ^= 0x40;  // pixel (0, 0), after row 0's filter byte
    write_file(dir / "a.png", png_of_stream(w, h, false, {zlib_stream(raw)},
                                            offset_chunk(0x80000001u, 0x7FFFFFFFu)));
    const run_result r = run_program(PMTCMP_BINARY, {"--json", "e.png", "a.png"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    // The pixel's place in the picture, (0, 0), is added to the origin, so the origin itself must
    // come out, with no wrap or clamp.
    EXPECT_NE(r.out.find(R"("first":{"x":-2147483647,"y":2147483647,)"), std::string::npos)
        << r.out << r.err;
}

}  // namespace
