/*
 * Puts what a checked call recorded into text and numbers for a report. convention_words joins a
 * phrase for each broken class into one sentence, while convention_values picks a single class and
 * gives its values before and after. Both test the classes in the same order, registers first, so
 * the numbers belong to the first thing the sentence names; a change to one order needs the same
 * change in the other. thrown_words stands apart and leaves out the subject, which its caller puts
 * in front.
 */
#include "routine_words.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

#include "plorvane/result.h"

namespace {

std::string hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", (unsigned long long)v);
    return text;
}

// v[0] is the low half. When the high half is in use the low one is padded to 16 digits, or its
// leading zeros would be lost: {5, 1} gives 0x10000000000000005.
std::string hex128(const std::uint64_t (&v)[2])
{
    if (!v[1])
        return hex(v[0]);
    char text[40];
    std::snprintf(text, sizeof text, "0x%llx%016llx", (unsigned long long)v[1],
                  (unsigned long long)v[0]);
    return text;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::string& so_far, const std::string& next, bool last)
{
    if (so_far.empty())
        return next;
    return so_far + (last ? " and " : ", ") + next;
}

// MMX instructions mark all eight x87 registers in use; a value left on the
// x87 stack marks fewer. The tag word has two bits a register, 3 for empty.
bool mmx_in_use(unsigned tags)
{
    // One empty register is enough to rule MMX out: 0x3fff has only the top register in use and
    // fails at i = 0, while 0x5555 has no tag of 3 and passes.
    for (int i = 0; i < 8; ++i)
        if (((tags >> (2 * i)) & 3) == 3)
            return false;
    return true;
}

}  // namespace

std::string convention_words(const convention_seen& s)
{
    std::string words;
    // The first phrase brings the subject with it and later ones follow a semicolon, so each
    // phrase must start with a verb.
    auto add = [&](const std::string& w) { words += (words.empty() ? "the routine " : "; ") + w; };
    if (s.registers) {
        std::string names;
        // Counts down the registers still to be named, so that listed puts "and" before the last
        // one.
        int left = __builtin_popcount(unsigned(s.registers));
        for (int i = 0; i < convention_register_count; ++i)
            if (s.registers & (1 << i))
                names =
                    listed(names,
                           std::string(convention_register_name(i)) + " (" + hex128(s.entry[i]) +
                               " on entry, " + hex128(s.returned[i]) + " on return)",
                           --left == 0);
        add("did not preserve " + names);
    }
    // One class with two separate signs: the pointer moved, the frame overwritten, or both, each
    // with its own phrase.
    if (s.broken & PLV_CONVENTION_STACK_POINTER) {
        if (s.stack_moved)
            add("returned with its stack pointer moved by " + std::to_string(s.stack_moved) +
                (s.stack_moved == 1 || s.stack_moved == -1 ? " byte" : " bytes"));
        if (s.frame_written)
            add("wrote over its caller's stack frame, above its return address");
    }
    if (s.broken & PLV_CONVENTION_DIRECTION_FLAG)
        add("returned with the direction flag set");
    if (s.broken & PLV_CONVENTION_X87_STACK)
        add(mmx_in_use(s.x87_tags)
                ? "left MMX state in use: no emms"
                : "left values on the x87 register stack (tag word " + hex(s.x87_tags) + ")");
    if (s.broken & PLV_CONVENTION_X87_CONTROL)
        add("changed the x87 control word from " + hex(s.x87_control_entry) + " to " +
            hex(s.x87_control_returned));
    if (s.broken & PLV_CONVENTION_MXCSR)
        add("changed MXCSR from " + hex(s.mxcsr_entry) + " to " + hex(s.mxcsr_returned));
    if (s.broken & PLV_CONVENTION_UPPER_VECTORS)
        add(std::string("left the upper halves of the ") + (s.upper_in_use & 0x40 ? "zmm" : "ymm") +
            " registers in use: no vzeroupper");
    return words;
}

void convention_values(const convention_seen& s, std::uint64_t& entry, std::uint64_t& returned)
{
    // Values that the chosen class does not set stay 0, as does the entry value for the direction
    // flag and the upper vectors.
    entry = returned = 0;
    for (int i = 0; i < convention_register_count; ++i)
        if (s.registers & (1 << i)) {
            // The lowest-numbered broken register wins, and the return keeps the other classes
            // from replacing it. Only the low 64 bits are given, where convention_words shows all
            // 128.
            entry = s.entry[i][0];
            returned = s.returned[i][0];
            return;
        }
    if (s.broken & PLV_CONVENTION_STACK_POINTER) {
        entry = s.stack_entry;
        returned = s.stack_returned;
    } else if (s.broken & PLV_CONVENTION_DIRECTION_FLAG) {
        returned = 1;
    } else if (s.broken & PLV_CONVENTION_X87_STACK) {
        // The tag word of an empty stack: eight registers with a tag of 3 each.
        entry = 0xffff;
        returned = s.x87_tags;
    } else if (s.broken & PLV_CONVENTION_X87_CONTROL) {
        entry = s.x87_control_entry;
        returned = s.x87_control_returned;
    } else if (s.broken & PLV_CONVENTION_MXCSR) {
        entry = s.mxcsr_entry;
        returned = s.mxcsr_returned;
    } else if (s.broken & PLV_CONVENTION_UPPER_VECTORS) {
        returned = s.upper_in_use;
    }
}

std::string thrown_words(const std::type_info* type, const char* what)
{
    std::string name = "an exception";
    if (type) {
        int status = 0;
        // Given no buffer, __cxa_demangle allocates the result with malloc, so it is freed here
        // once name has its copy. On failure it returns null, which free accepts, and the mangled
        // name is used.
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        name = demangled && status == 0 ? demangled : type->name();
        std::free(demangled);
    }
    std::string words = "threw " + name;
    if (what)
        words += std::string(": ") + what;
    return words;
}
