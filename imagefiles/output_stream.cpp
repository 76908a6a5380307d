// The output stream behind the PMT writer. Files are created under a temporary name
// (".plorvane-" and six random characters) in the directory of their final name,
// and only renamed onto it once complete, so a failed or interrupted write never
// leaves a short file under an output name nor destroys the earlier one.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pmt_writer.h"

std::FILE* output_file = nullptr;
int write_error = 0;

namespace {

std::string target_name;  // the name the file gets when complete
std::string temp_name;    // the name it is written under

// The stream's buffer, reused for every file instead of one allocated per stream.
// It holds a whole PMT file of the largest crop, so that each file reaches the
// kernel in one write, when it is closed: a few system calls per file cost more
// than copying the pixels once more.
char stream_buffer[pmt_pixels_offset + std::size_t{image_width} * image_height];

// Six characters that another run, or an earlier file of this one, is unlikely to
// have picked; the exclusive create settles any clash that remains.
void fill_random_suffix(char* out)
{
    static std::uint64_t state = 0;
    if (state == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        state = (std::uint64_t(getpid()) << 32) ^ std::uint64_t(now.tv_nsec) ^
                (std::uint64_t(now.tv_sec) << 20) ^ 1;
    }
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::uint64_t bits = state >> 16;
    for (int i = 0; i < 6; ++i, bits /= 62)
        out[i] = alphabet[bits % 62];
}

// Creates the temporary file beside target_name and opens it as the stream, or
// returns null. "x" makes the create exclusive; the mode is a plain create's,
// 0666 less the umask (and any default ACL).
std::FILE* create_temp_file()
{
    const std::size_t slash = target_name.rfind('/');
    temp_name.assign(target_name, 0, slash == std::string::npos ? 0 : slash + 1);
    temp_name += ".plorvane-XXXXXX";
    char* suffix = temp_name.data() + temp_name.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_random_suffix(suffix);
        std::FILE* file = std::fopen(temp_name.c_str(), "wbx");
        if (file || errno != EEXIST)
            return file;
    }
    return nullptr;
}

int refresh_write_error()
{
    write_error = std::ferror(output_file) ? 1 : 0;
    return write_error;
}

}  // namespace

void open_output(const char* name)
{
    write_error = 0;
    target_name = name;
    output_file = create_temp_file();
    if (!output_file) {
        write_error = 1;
        return;
    }
    // Should this fail, the stream keeps a buffer of its own.
    setvbuf(output_file, stream_buffer, _IOFBF, sizeof stream_buffer);
}

int close_output()
{
    if (!output_file)
        return write_error = 1;
    // fclose flushes what the stream still holds; a full disk often shows only there.
    bool ok = !std::ferror(output_file);
    if (std::fclose(output_file) != 0)
        ok = false;
    output_file = nullptr;
    if (ok && std::rename(temp_name.c_str(), target_name.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp_name.c_str());
    write_error = ok ? 0 : 1;
    return write_error;
}

int put_bytes(const void* block, std::size_t count)
{
    std::fwrite(block, 1, count, output_file);
    return refresh_write_error();
}

int put_byte(unsigned value)
{
    std::fputc(int(value & 0xFF), output_file);
    return refresh_write_error();
}

int put_word(unsigned value)
{
    std::fputc(int(value & 0xFF), output_file);
    std::fputc(int((value >> 8) & 0xFF), output_file);
    return refresh_write_error();
}

int put_dword(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        std::fputc(int((value >> shift) & 0xFF), output_file);
    return refresh_write_error();
}
