#include "crop_schedule.h"

#include <cstdio>

#include "imagefiles/pmt_writer.h"

namespace {

// Writes the output name of crop m, k into out, of size bytes: base "tst", m 3
// and k 0 give "tst_3_0.pmt".
void crop_file_name(char* out, std::size_t size, const char* base, int m, int k)
{
    std::snprintf(out, size, "%s_%d_%d.pmt", base, m, k);
}

}  // namespace

int write_crop_files(const char* base, const file_id& input)
{
    int failed = 0;
    char name[64];
    for (int k = 0; k < crop_steps; ++k) {
        for (int m = 0; m < crop_steps; ++m) {
            crop_file_name(name, sizeof name, base, m, k);
            const pmt_status status =
                input.known && id_of_file(name) == input
                    ? PMT_CANNOT_CREATE
                    : write_pmt(name, m, crop_top, image_width - k - m, crop_height);
            if (status == PMT_OK)
                continue;
            ++failed;
            std::printf("%s : %s\n", pmt_message(status), name);
        }
    }
    return failed;
}
