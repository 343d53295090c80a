// Run-length pixel rows: how the image functions paint a row of an image,
// into memory of their own, so that libgd (and the image lock) only take
// the finished pixels.
//
// A row is a comma-separated list of runs painted from the left edge:
// - a run that begins with a hexadecimal digit is a colour (pixel_colour
//   below), optionally followed by one separator character and a decimal
//   count (read like atoi; 1 when nothing follows): that many pixels of the
//   colour; a count of 0 or less paints nothing and stays in place;
// - a run that begins with any other character skips that marker and moves
//   the position by the count after it (1 when none follows), backwards too
//   when it is negative; an empty run is one background pixel;
// - a colour equal to the background only moves the position, as a
//   background run does.
// Pixels outside the image are not drawn; positions are 64-bit, so a huge
// count costs nothing beyond the edge.
#pragma once

#include <cstdint>
#include <string_view>

// The leading hexadecimal digits of `text` read digit by digit (value * 16 +
// digit, wrapping at 32 bits) with the top bit dropped: libgd's true-colour
// form, alpha in bits 24..30. 0 without leading digits.
int32_t PixelColour(std::string_view text);

// Paints `row` over `pixels`, the `width` pixels of one image row.
void PaintPixelRow(int32_t* pixels, int64_t width, std::string_view row, int32_t background);
