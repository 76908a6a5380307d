#include "access_width.h"

namespace {

bool legacy_prefix(std::uint8_t b)
{
    switch (b) {
    case 0x66:
    case 0x67:
    case 0xf0:
    case 0xf2:
    case 0xf3:
    case 0x2e:
    case 0x36:
    case 0x3e:
    case 0x26:
    case 0x64:
    case 0x65:
        return true;
    default:
        return false;
    }
}

// Whether a VEX or EVEX opcode of map 1 (0F) or 2 (0F 38), with the pp field
// (0 none, 1 66, 2 F3, 3 F2), is one of the aligned moves.
bool aligned_move(int map, int pp, std::uint8_t op)
{
    if (map == 1) {
        if ((op == 0x28 || op == 0x29 || op == 0x2b) && (pp == 0 || pp == 1))
            return true;  // movaps, movapd, movntps, movntpd
        if ((op == 0x6f || op == 0x7f || op == 0xe7) && pp == 1)
            return true;  // movdqa (EVEX: movdqa32/64), movntdq
    }
    return map == 2 && op == 0x2a && pp == 1;  // movntdqa
}

}  // namespace

int aligned_access_width(const std::uint8_t* code, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && legacy_prefix(code[i]))
        ++i;
    if (i + 4 >= size)
        return 0;
    const std::uint8_t b = code[i];
    if (b == 0xc5) {  // two-byte VEX: map 0F
        const int l = (code[i + 1] >> 2) & 1, pp = code[i + 1] & 3;
        return aligned_move(1, pp, code[i + 2]) ? (l ? 32 : 16) : 0;
    }
    if (b == 0xc4) {  // three-byte VEX
        const int map = code[i + 1] & 0x1f, l = (code[i + 2] >> 2) & 1, pp = code[i + 2] & 3;
        return aligned_move(map, pp, code[i + 3]) ? (l ? 32 : 16) : 0;
    }
    if (b == 0x62) {  // EVEX
        const int map = code[i + 1] & 3, pp = code[i + 2] & 3, ll = (code[i + 3] >> 5) & 3;
        if (i + 5 >= size || !aligned_move(map, pp, code[i + 4]))
            return 0;
        return ll == 0 ? 16 : ll == 1 ? 32 : 64;
    }
    if ((b & 0xf0) == 0x40)  // REX
        ++i;
    // Legacy SSE: 0F and an opcode that takes an xmm register and memory.
    // Their unaligned forms (movups, movdqu, lddqu, movq, movd...) do not
    // raise this fault, so an aligned one of 16 bytes is what raised it.
    return code[i] == 0x0f ? 16 : 0;
}
