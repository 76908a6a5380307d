#include "crop_schedule.h"

#include <cstdio>

#include "../imagefiles/pmt_writer.h"

std::string crop_file_name(const std::string& base, int m, int k)
{
    return base + '_' + std::to_string(m) + '_' + std::to_string(k) + ".pmt";
}

int write_crop_files(const std::string& base)
{
    int failed = 0;
    for (int k = 0; k < crop_steps; ++k) {
        for (int m = 0; m < crop_steps; ++m) {
            const std::string name = crop_file_name(base, m, k);
            const pmt_status status =
                write_pmt(name.c_str(), m, crop_top, image_width - k - m, crop_height);
            if (status == PMT_OK)
                continue;
            ++failed;
            std::printf("%s : %s\n",
                        status == PMT_CANNOT_CREATE ? "file create error" : "file write error",
                        name.c_str());
        }
    }
    return failed;
}
