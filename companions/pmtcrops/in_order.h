// Work done on several threads and taken in order: item i is made by
// make(i, bytes) on one of the workers, into a slot of that worker's own (one
// item in memory per worker), and handed to take(i, bytes, problem) on the
// calling thread, in the order 0, 1, 2, ..., so that what is written, named
// and listed is the same whatever the number of workers. The workers never
// receive an interrupt: the calling thread does, as it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"

using make_item = std::function<failure(std::size_t index, std::vector<std::uint8_t>& bytes)>;
using take_item = std::function<void(std::size_t index, const std::vector<std::uint8_t>& bytes,
                                     const failure& problem)>;

// With workers 1, everything is done on the calling thread.
void run_in_order(std::size_t count, unsigned workers, const make_item& make,
                  const take_item& take);
