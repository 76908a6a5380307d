/*
 * Does the same page placement with VirtualAlloc and VirtualProtect; its handler snapshots are
 * empty and therefore always equal.
 */
#include <windows.h>

#include "on_this_system.h"

std::size_t system_page_size()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

page_end_bytes::page_end_bytes(std::size_t count)
{
    const std::size_t page = system_page_size();
    mapped = ((count + page - 1) / page + 1) * page;
    mapping = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(mapping + mapped - page, page, PAGE_NOACCESS, &old);
    bytes = mapping + mapped - page - count;
}

// MEM_RELEASE requires a size of 0 and frees the whole reservation.
page_end_bytes::~page_end_bytes() { VirtualFree(mapping, 0, MEM_RELEASE); }

process_handlers handlers_now() { return {}; }
