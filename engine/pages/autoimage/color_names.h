// The autoimage colours: names and colour texts to RGB values.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/foundation/text/gstr.h"

// The RGB value (0xRRGGBB) of one of the 140 colour names, compared without
// regard to case.
std::optional<uint32_t> FindColorName(const char* name);

// A colour text as RGB: empty uses `default_color`; "#" and up to six
// hexadecimal digits, or the digits alone, are the number ("#FFF" is
// 0x000FFF, not a shorthand; anything after the digits rejects the form);
// otherwise a colour name; an unknown name is logged ("Unknown color '%s'
// requested in autoimage", the text made log-safe) and gives white.
uint32_t LookupColor(const GStr& color, const char* default_color);
