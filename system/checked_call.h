// A routine called as the platform's C calling convention has it, and held
// to it: on x86-64 an assembly trampoline (checked_call_sysv.cpp for System V,
// checked_call_win64.cpp for Windows x64) hands the callee-saved registers
// known values, calls the routine, and on its return reads what the routine
// left: those registers, the stack pointer, the direction flag, the x87
// register stack and control word, MXCSR, and (XGETBV 1) whether the vector
// registers' upper halves are in use. It puts the caller's state back before
// it returns, whatever the routine left, so that a clobbered rbp or stack
// pointer never reaches the caller. On other processors the routine is called
// plainly and nothing is checked (checked_call_plain.cpp).
//
// The trampoline also marks its frame, so that a routine still running on
// this thread can be told from one that left its call by a jump: by its
// frame's contents, not by where the compiler put other frames.
#pragma once

#include <cstddef>
#include <cstdint>

// The registers a routine must preserve, in the order the words name them.
enum { convention_register_count = 18 };  // rbx rbp r12-r15 rdi rsi xmm6-xmm15
const char* convention_register_name(int i);

// What a routine must leave as it found it, a bit each.
enum convention_class {
    convention_registers = 1,         // the callee-saved general registers
    convention_vector_registers = 2,  // Windows: xmm6-xmm15
    convention_stack_pointer = 4,
    convention_direction_flag = 8,
    convention_x87_stack = 16,       // empty: no MMX state (emms), no value left
    convention_x87_control = 32,     // the x87 control word
    convention_mxcsr = 64,           // MXCSR's control bits
    convention_upper_vectors = 128,  // ymm/zmm upper halves not left in use (vzeroupper)
};

// What one call left broken (convention_class bits), with the values that
// show it.
struct convention_seen {
    int broken = 0;
    int registers = 0;                                          // bit i: register i not preserved
    std::uint64_t entry[convention_register_count][2] = {};     // [i][0] low, [i][1] high (xmm)
    std::uint64_t returned[convention_register_count][2] = {};  // 64 bits
    long long stack_moved = 0;  // bytes: the stack pointer on return less the one on entry
    std::uint64_t stack_entry = 0, stack_returned = 0;
    bool frame_written = false;  // the caller's frame above the return address changed
    unsigned mxcsr_entry = 0, mxcsr_returned = 0;
    unsigned x87_control_entry = 0, x87_control_returned = 0;
    unsigned x87_tags = 0xffff;  // the tag word on return: 0xffff empty, 0 all in use (MMX)
    unsigned upper_in_use = 0;   // XINUSE's AVX bits on return (0x4 ymm, 0x40 zmm)
};

// Whether calls are held to the convention here (x86-64).
bool convention_checked();

// Calls fn(a, b, c); with classes (convention_class bits) the ones to compare.
// A fault, a jump or an exception out of fn leaves the call marked running
// until end_checked_call.
using three_argument_routine = void(const void*, void*, void*);
convention_seen checked_call(three_argument_routine* fn, const void* a, void* b, void* c,
                             int classes);

// After a call that did not return (a fault's landing, an exception caught):
// its mark cleared, and the floating-point and vector state the routine may
// have left put back as they were before it.
void end_checked_call();

// Whether sp (a stack pointer, or a frame's address) lies in a routine's
// call that is still running on this thread: a call is marked, sp lies below
// its entry, and the trampoline's frame is whole. False after a jump out of
// the call, from any frame.
// at_fault: sp is a faulting routine's, which may have written over its own
// return address (a smashed stack) or returned to where it should not: it
// may lie at the call's entry, and the return address is not looked at.
bool inside_checked_call(std::uintptr_t sp, bool at_fault = false);
// Whether a call on this thread is marked running (returned or not).
bool checked_call_marked();
