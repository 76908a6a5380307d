// The trampoline for the Windows x64 convention: callee-saved rbx, rbp, rdi,
// rsi, r12-r15 and xmm6-xmm15, 32 bytes of shadow space for the routine. The
// state is found on return through a thread-local slot of the system's, read
// from the thread's environment block with %gs, as no register can be
// trusted then. The prologue is described for the system's unwinder.
#include <windows.h>

#include "trampoline_state.h"

extern "C" {
DWORD plv_trampoline_tls = TLS_OUT_OF_INDEXES;
}

bool publish_trampoline_state(trampoline_state* state)
{
    static const DWORD index = (plv_trampoline_tls = TlsAlloc());
    return index != TLS_OUT_OF_INDEXES && TlsSetValue(index, state);
}

// Frame: eight saved registers, then 264 bytes: the shadow space (0-31), the
// token words (32-95), xmm6-xmm15 (96-255) and 8 to keep the stack 16-aligned
// at the call. The slot's place in the environment block: TlsSlots at 0x1480
// for the first 64, TlsExpansionSlots (a pointer at 0x1780) after.
asm(R"(
    .text
    .p2align 4
    .globl plv_trampoline
    .def plv_trampoline; .scl 2; .type 32; .endef
    .seh_proc plv_trampoline
plv_trampoline:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rdi
    .seh_pushreg %rdi
    pushq %rsi
    .seh_pushreg %rsi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $264, %rsp
    .seh_stackalloc 264
    movaps %xmm6, 96(%rsp)
    .seh_savexmm %xmm6, 96
    movaps %xmm7, 112(%rsp)
    .seh_savexmm %xmm7, 112
    movaps %xmm8, 128(%rsp)
    .seh_savexmm %xmm8, 128
    movaps %xmm9, 144(%rsp)
    .seh_savexmm %xmm9, 144
    movaps %xmm10, 160(%rsp)
    .seh_savexmm %xmm10, 160
    movaps %xmm11, 176(%rsp)
    .seh_savexmm %xmm11, 176
    movaps %xmm12, 192(%rsp)
    .seh_savexmm %xmm12, 192
    movaps %xmm13, 208(%rsp)
    .seh_savexmm %xmm13, 208
    movaps %xmm14, 224(%rsp)
    .seh_savexmm %xmm14, 224
    movaps %xmm15, 240(%rsp)
    .seh_savexmm %xmm15, 240
    .seh_endprologue
    movq %rcx, %r11
    movq %rsp, )" TS_AT(TS_SAVED_RSP) R"((%r11)
)" TS_ENTER(TS_TOKEN_OFFSET) R"(
)" TS_FILL_GENERAL R"(
    movq )" TS_AT(TS_FILL) R"(+48(%r11), %rdi
    movq )" TS_AT(TS_FILL) R"(+56(%r11), %rsi
    movdqu )" TS_AT(TS_XMM_FILL) R"(+0(%r11), %xmm6
    movdqu )" TS_AT(TS_XMM_FILL) R"(+16(%r11), %xmm7
    movdqu )" TS_AT(TS_XMM_FILL) R"(+32(%r11), %xmm8
    movdqu )" TS_AT(TS_XMM_FILL) R"(+48(%r11), %xmm9
    movdqu )" TS_AT(TS_XMM_FILL) R"(+64(%r11), %xmm10
    movdqu )" TS_AT(TS_XMM_FILL) R"(+80(%r11), %xmm11
    movdqu )" TS_AT(TS_XMM_FILL) R"(+96(%r11), %xmm12
    movdqu )" TS_AT(TS_XMM_FILL) R"(+112(%r11), %xmm13
    movdqu )" TS_AT(TS_XMM_FILL) R"(+128(%r11), %xmm14
    movdqu )" TS_AT(TS_XMM_FILL) R"(+144(%r11), %xmm15
    movq )" TS_AT(TS_ARGS) R"(+0(%r11), %rcx
    movq )" TS_AT(TS_ARGS) R"(+8(%r11), %rdx
    movq )" TS_AT(TS_ARGS) R"(+16(%r11), %r8
    callq *)" TS_AT(TS_FN) R"((%r11)
1:
    movl plv_trampoline_tls(%rip), %eax
    cmpl $64, %eax
    jae 5f
    movq %gs:0x1480(,%rax,8), %r11
    jmp 6f
5:
    movq %gs:0x1780, %r11
    movq -512(%r11,%rax,8), %r11
6:
    movq %rsp, )" TS_AT(TS_GOT_RSP) R"((%r11)
)" TS_READ_GENERAL R"(
    movq %rdi, )" TS_AT(TS_GOT) R"(+48(%r11)
    movq %rsi, )" TS_AT(TS_GOT) R"(+56(%r11)
    movdqu %xmm6, )" TS_AT(TS_XMM_GOT) R"(+0(%r11)
    movdqu %xmm7, )" TS_AT(TS_XMM_GOT) R"(+16(%r11)
    movdqu %xmm8, )" TS_AT(TS_XMM_GOT) R"(+32(%r11)
    movdqu %xmm9, )" TS_AT(TS_XMM_GOT) R"(+48(%r11)
    movdqu %xmm10, )" TS_AT(TS_XMM_GOT) R"(+64(%r11)
    movdqu %xmm11, )" TS_AT(TS_XMM_GOT) R"(+80(%r11)
    movdqu %xmm12, )" TS_AT(TS_XMM_GOT) R"(+96(%r11)
    movdqu %xmm13, )" TS_AT(TS_XMM_GOT) R"(+112(%r11)
    movdqu %xmm14, )" TS_AT(TS_XMM_GOT) R"(+128(%r11)
    movdqu %xmm15, )" TS_AT(TS_XMM_GOT) R"(+144(%r11)
    movq )" TS_AT(TS_SAVED_RSP) R"((%r11), %rsp
)" TS_LEAVE(TS_TOKEN_OFFSET) R"(
    movaps 96(%rsp), %xmm6
    movaps 112(%rsp), %xmm7
    movaps 128(%rsp), %xmm8
    movaps 144(%rsp), %xmm9
    movaps 160(%rsp), %xmm10
    movaps 176(%rsp), %xmm11
    movaps 192(%rsp), %xmm12
    movaps 208(%rsp), %xmm13
    movaps 224(%rsp), %xmm14
    movaps 240(%rsp), %xmm15
    addq $264, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    ret
    .seh_endproc
)");
