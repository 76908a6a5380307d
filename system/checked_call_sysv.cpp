// The trampoline for the System V x86-64 convention (Linux): callee-saved
// rbx, rbp and r12-r15. The state is found on return through a thread-local
// pointer read with %fs, as no register can be trusted then.
#include "trampoline_state.h"

extern "C" {
__attribute__((visibility("hidden"),
               tls_model("initial-exec"))) __thread trampoline_state* plv_trampoline_state =
    nullptr;
}

bool publish_trampoline_state(trampoline_state* state)
{
    plv_trampoline_state = state;
    return true;
}

// Frame: six saved registers, then 72 bytes (the token words and 8 to keep
// the stack 16-aligned at the call), the return address below them.
asm(R"(
    .text
    .p2align 4
    .globl plv_trampoline
    .hidden plv_trampoline
    .type plv_trampoline, @function
plv_trampoline:
    .cfi_startproc
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbp, 0
    pushq %rbx
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbx, 0
    pushq %r12
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r12, 0
    pushq %r13
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r13, 0
    pushq %r14
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r14, 0
    pushq %r15
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r15, 0
    subq $72, %rsp
    .cfi_adjust_cfa_offset 72
    movq %rdi, %r11
    movq %rsp, )" TS_AT(TS_SAVED_RSP) R"((%r11)
)" TS_ENTER(TS_TOKEN_OFFSET) R"(
)" TS_FILL_GENERAL R"(
    movq )" TS_AT(TS_ARGS) R"(+0(%r11), %rdi
    movq )" TS_AT(TS_ARGS) R"(+8(%r11), %rsi
    movq )" TS_AT(TS_ARGS) R"(+16(%r11), %rdx
    callq *)" TS_AT(TS_FN) R"((%r11)
1:
    movq plv_trampoline_state@gottpoff(%rip), %r11
    movq %fs:(%r11), %r11
    movq %rsp, )" TS_AT(TS_GOT_RSP) R"((%r11)
)" TS_READ_GENERAL R"(
    movq )" TS_AT(TS_SAVED_RSP) R"((%r11), %rsp
)" TS_LEAVE(TS_TOKEN_OFFSET) R"(
    addq $72, %rsp
    .cfi_adjust_cfa_offset -72
    popq %r15
    .cfi_adjust_cfa_offset -8
    popq %r14
    .cfi_adjust_cfa_offset -8
    popq %r13
    .cfi_adjust_cfa_offset -8
    popq %r12
    .cfi_adjust_cfa_offset -8
    popq %rbx
    .cfi_adjust_cfa_offset -8
    popq %rbp
    .cfi_adjust_cfa_offset -8
    ret
    .cfi_endproc
    .size plv_trampoline, .-plv_trampoline
)");
