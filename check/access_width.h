// The width of the aligned access an x86-64 instruction makes, from its
// bytes: what a general-protection fault's words need, since the processor
// gives no address. Knows the moves that demand alignment (movdqa, movaps,
// movapd, movntdq, movntps, movntpd, movntdqa) in their SSE, VEX and EVEX
// forms, and the legacy SSE instructions, whose 16-byte memory operands must
// all be aligned.
#pragma once

#include <cstddef>
#include <cstdint>

// 16, 32 or 64 bytes, or 0 where the bytes are no such instruction.
int aligned_access_width(const std::uint8_t* code, std::size_t size);
