// What a routine did wrong in a call, in the words a programmer knows, for a
// record's reason: the calling convention it broke, the exception it threw.
#pragma once

#include <string>
#include <typeinfo>

#include "system/checked_call.h"

// "the routine did not preserve rbx (0x... on entry, 0x1234 on return);
// returned with the direction flag set", for every class seen.broken holds.
std::string convention_words(const convention_seen& seen);

// The first broken class's value on entry and on return (plv_detail says which).
void convention_values(const convention_seen& seen, std::uint64_t& entry, std::uint64_t& returned);

// "threw std::runtime_error: bad crop 4 3", for "the routine" or "the
// reference routine"; what: NULL where the exception is no std::exception.
std::string thrown_words(const std::type_info* type, const char* what);
