/*
 * Turns the alignment, pads and offsets into a drawing origin, draws the text there and underlines
 * a chosen part of it. The corners in box_ are taken as relative to that origin, which is why they
 * are subtracted when the origin is worked out. The underline starts from the same origin and
 * turns with the text's angle.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/pages/autoimage/auto_image_bitmap.h"
#include "platform/text/codepage.h"

namespace {

// Origins and offsets come from unbounded pads; far outside the canvas
// they draw nothing, but must stay ints for libgd.
int ClampToInt(int64_t value) {
  // Half the int range leaves room for later additions to the coordinates.
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min() / 2,
                                              std::numeric_limits<int>::max() / 2));
}

int Rounded(double value) {
  // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. Values that are not finite become 0, and
  // the 1e15 limit keeps the cast to int64_t defined.
  const double floored = std::floor(value + 0.5);
  return ClampToInt(std::isfinite(floored) ? static_cast<int64_t>(std::clamp(floored, -1e15, 1e15)) : 0);
}

}  // namespace

void AutoImageBitMap::DrawText() {
  const TraceScope trace("GBitMap::DrawText");
  // libgd takes a negative colour as a request to draw without antialiasing.
  const int colour = fields.antialias == "false" ? -text_colour_ : text_colour_;
  const int64_t lw = AlignLeft(), rw = AlignRight();
  const int64_t w = Width(), h = Height();
  const int64_t x0 = box_.corners[0], y0 = box_.corners[1];
  const int64_t upper_right_x = box_.corners[4], upper_right_y = box_.corners[5];
  int64_t x;
  if (fields.align == "left") {
    x = int64_t{fields.xpad} - box_.MinX() + fields.xoffset + lw;
  } else if (fields.align == "right") {
    // With w 200, xpad 5, rw 10 and MaxX 80, x is 105 and the text's right edge lands on 185.
    x = w - fields.xpad - rw - box_.MaxX() + fields.xoffset;
  } else {
    // Centres between the two ends: with w 200, lw and rw 10, x0 0 and an upper right x of 80, x
    // is 60 and the text runs to 140.
    x = (w - lw - rw - (upper_right_x - x0)) / 2 + fields.xoffset + lw - x0;
  }
  int64_t y;
  if (fields.valign == "top") {
    y = int64_t{fields.ypad} - box_.MinY() + fields.yoffset;
  } else if (fields.valign == "bottom") {
    y = h - 1 - fields.ypad - box_.MaxY() + fields.yoffset;
  } else {
    // With h 42, y0 4 and an upper right y of -16, y is 26, which puts the corners at 30 and 10.
    y = (h - 2 + y0 - upper_right_y) / 2 + fields.yoffset - y0;
  }
  DrawFtText(image_.get(), colour, font_file_, fields.font_size, fields.angle, ClampToInt(x), ClampToInt(y),
             utf8_text_);
  if (!fields.underline.IsEmpty()) DrawUnderline(ClampToInt(x), ClampToInt(y));
}

void AutoImageBitMap::DrawUnderline(int64_t x, int64_t y) {
  const int at = fields.text.Find(fields.underline.c_str());
  if (at < 0) {
    GLog::AppendError(GStr::Format(
        "Error in autoimage parameter: underline='%s' does not specify a substring of text='%s'",
        LogSafe(fields.underline).c_str(), LogSafe(fields.text).c_str()));
    return;
  }
  // The offset counts code-page bytes, so the text is cut before the conversion to UTF-8, where a
  // character can take several bytes.
  const std::string prefix = platform::Cp1252ToUtf8(fields.text.view().substr(0, static_cast<size_t>(at)));
  const std::string suffix =
      platform::Cp1252ToUtf8(fields.text.view().substr(static_cast<size_t>(at) + fields.underline.view().size()));
  // Measured at angle 0 to get lengths along the baseline; the sine and cosine below turn them.
  const auto unrotated_width = [this](const std::string& utf8) {
    return DrawFtText(nullptr, 0, font_file_, fields.font_size, 0, 0, 0, utf8).BaselineWidth();
  };
  const double start = prefix.empty() ? 0 : unrotated_width(prefix);
  double end = fields.angle == 0 ? box_.Width() : unrotated_width(utf8_text_);
  end -= suffix.empty() ? 2 : unrotated_width(suffix);
  const double c = std::cos(fields.angle), n = std::sin(fields.angle);
  // At angle 0, with start 20 and end 60, the line runs from x + 20 to x + 60 at y + 2. The sine
  // is subtracted for y because y grows downwards.
  Line(ClampToInt(x + Rounded(start * c + 3 * n)), ClampToInt(y + Rounded(3 * c - start * n) - 1),
       ClampToInt(x + Rounded(end * c + 3 * n)), ClampToInt(y + Rounded(3 * c - end * n) - 1), text_colour_);
}
