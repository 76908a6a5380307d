#include <sys/mman.h>
#include <unistd.h>

#include "on_this_system.h"

std::size_t system_page_size() { return std::size_t(sysconf(_SC_PAGESIZE)); }

page_end_bytes::page_end_bytes(std::size_t count)
{
    const std::size_t page = system_page_size();
    mapped = ((count + page - 1) / page + 1) * page;
    mapping = static_cast<unsigned char*>(
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(mapping + mapped - page, page, PROT_NONE);
    bytes = mapping + mapped - page - count;
}

page_end_bytes::~page_end_bytes() { munmap(mapping, mapped); }
