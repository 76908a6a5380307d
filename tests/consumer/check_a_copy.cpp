// A right copy passes and one that drops a row's last pixel is found, checked
// from C++ through plorvane::plorvane_static: status 0 when both are so.
#include <cstdio>
#include <cstring>

#include "plorvane/check.hpp"

int main()
{
    plorvane::check check;
    const int right = check.run([](const plv_source_view& s, plv_view& t) {
        for (int y = 0; y < s.height; ++y)
            std::memcpy(t.pixels + y * t.stride, s.pixels + y * s.stride, std::size_t(s.width));
    });
    const int short_by_one = check.run([](const plv_source_view& s, plv_view& t) {
        for (int y = 0; y < s.height; ++y)
            std::memcpy(t.pixels + y * t.stride, s.pixels + y * s.stride, std::size_t(s.width - 1));
    });
    std::printf("right copy %d, one pixel short %d\n", right, short_by_one);
    return right == PLV_STATUS_PASS && short_by_one == PLV_STATUS_FINDINGS ? 0 : 1;
}
