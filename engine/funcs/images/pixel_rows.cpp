#include "engine/funcs/images/pixel_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t HexDigitCount(std::string_view text) {
  size_t count = 0;
  while (count < text.size() && HexDigit(text[count]) >= 0) ++count;
  return count;
}

// atoi's reading, in 64 bits so that no count overflows.
int64_t LeadingNumber(std::string_view text) {
  const std::string copy(text);
  return std::strtoll(copy.c_str(), nullptr, 10);
}

// The count after a colour or marker: 1 when nothing follows.
int64_t CountAfter(std::string_view rest) { return rest.empty() ? 1 : LeadingNumber(rest); }

void Paint(int32_t* pixels, int64_t width, int64_t from, int64_t count, int32_t colour) {
  const int64_t first = std::max<int64_t>(from, 0);
  const int64_t end = std::min<int64_t>(from + count, width);
  if (first < end) std::fill(pixels + first, pixels + end, colour);
}

// The position after a move; kept within a width of the image either side,
// where a move of any size changes nothing that is drawn.
int64_t Moved(int64_t x, int64_t count, int64_t width) {
  return std::clamp<int64_t>(x + std::clamp<int64_t>(count, -2 * width, 2 * width), -width, width);
}

}  // namespace

int32_t PixelColour(std::string_view text) {
  uint32_t value = 0;
  for (size_t i = 0, n = HexDigitCount(text); i < n; ++i) value = value * 16 + static_cast<uint32_t>(HexDigit(text[i]));
  return static_cast<int32_t>(value & 0x7FFFFFFFu);
}

void PaintPixelRow(int32_t* pixels, int64_t width, std::string_view row, int32_t background) {
  int64_t x = 0;
  for (size_t start = 0; start <= row.size();) {
    size_t end = row.find(',', start);
    if (end == std::string_view::npos) end = row.size();
    const std::string_view run = row.substr(start, end - start);
    start = end + 1;
    if (run.empty()) {
      x = Moved(x, 1, width);
      continue;
    }
    const size_t digits = HexDigitCount(run);
    if (digits == 0) {
      x = Moved(x, CountAfter(run.substr(1)), width);
      continue;
    }
    const int32_t colour = PixelColour(run);
    // One separator character, then the count.
    const int64_t count = digits < run.size() ? CountAfter(run.substr(digits + 1)) : 1;
    if (colour == background) {
      x = Moved(x, count, width);
    } else if (count > 0) {
      Paint(pixels, width, x, count, colour);
      x = Moved(x, count, width);
    }
  }
}
