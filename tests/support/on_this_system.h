// What differs between the systems the tests run on, said once: the tests
// ask these instead of testing _WIN32 themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// The system's page size.
std::size_t system_page_size();

// count bytes that end where an inaccessible page begins, so that a read or
// a write one byte past them faults.
struct page_end_bytes {
    explicit page_end_bytes(std::size_t count);
    ~page_end_bytes();
    page_end_bytes(const page_end_bytes&) = delete;
    page_end_bytes& operator=(const page_end_bytes&) = delete;
    unsigned char* bytes = nullptr;  // the first of them

  private:
    unsigned char* mapping = nullptr;
    std::size_t mapped = 0;
};

// What a check must leave in the process as it found it: the handlers of
// the signals it may catch (their functions and whether they take siginfo)
// and this thread's alternate signal stack; on Windows, where a check
// installs no handler of the process's, nothing to compare.
struct process_handlers {
    std::vector<std::uintptr_t> seen;
    bool operator==(const process_handlers&) const = default;
};
process_handlers handlers_now();

// Whether a jump can restore the signal mask (sigsetjmp and siglongjmp).
inline constexpr bool has_siglongjmp = !on_windows;
