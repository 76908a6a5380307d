// A small bitmap font of its own for the words drawn into pictures: printable
// ASCII in glyphs of 5 x 7 pixels, each in a cell of 6 x 9; any other byte is
// drawn as '?'.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int glyph_width = 5, glyph_height = 7, cell_width = 6, cell_height = 9;

// The text as it is drawn in at most space cells: other bytes as '?', and, when
// it is longer, cut with "..." at its end.
std::string fit_text(const std::string& text, int space);

// Draws text into width x height RGB pixels, the top left of its first cell at
// (x, y), each of the font's pixels as scale x scale in colour. What falls
// outside the picture is left out.
void draw_text(std::uint8_t* rgb, int width, int height, int x, int y, const std::string& text,
               int scale, const std::uint8_t colour[3]);
