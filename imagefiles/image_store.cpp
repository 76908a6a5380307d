/*
 * Defines the shared palette and pixel arrays, and zeroes the pixels.
 */
#include "image_store.h"

#include <cstring>

std::uint8_t palette[palette_size];
std::uint8_t pixels[plane_size];

void clear_image() { std::memset(pixels, 0, sizeof pixels); }
