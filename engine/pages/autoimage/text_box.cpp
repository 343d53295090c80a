/*
 * Measures or draws text through libgd and turns its error texts into exceptions. MeasuringCopy
 * prepares a text whose box shows the font's full height; its letters are altered, so it is for
 * measuring and not for display.
 */
#include "engine/pages/autoimage/text_box.h"

#include <algorithm>
#include <cstring>

#include "engine/extfuncs/images/gd_errors.h"

namespace {

// Single code-page bytes, so the searches must run on the text before it is converted to UTF-8.
constexpr char kTall[] = "\xC5\xC4\xD6";  // Å Ä Ö
constexpr char kTallTargets[] = "AEOUY";
constexpr char kTallLetter = '\xC4';
constexpr char kDescenders[] = "gjpqy";
constexpr char kSmallTargets[] = "abcdefhknorstuvxz\xE5\xE4\xF6";  // and å ä ö
constexpr char kCapitalTargets[] = "ABCDEFGHJKLMNOPRSTUVWXYZ";

// The first position of any of `set` in `text`; npos when none.
size_t FirstOf(const std::string& text, const char* set) { return text.find_first_of(set); }

}  // namespace

// Rotation can make a different corner the outermost one, so the four are compared.
int TextBox::MinX() const { return std::min({corners[0], corners[2], corners[4], corners[6]}); }
int TextBox::MaxX() const { return std::max({corners[0], corners[2], corners[4], corners[6]}); }
int TextBox::MinY() const { return std::min({corners[1], corners[3], corners[5], corners[7]}); }
int TextBox::MaxY() const { return std::max({corners[1], corners[3], corners[5], corners[7]}); }

TextBox DrawFtText(gdImagePtr image, int colour, const std::string& font_file, double size, double angle, int x, int y,
                   const std::string& utf8) {
  TextBox box;
  // libgd returns null on success and an error text otherwise; it fills the corners even without
  // an image.
  const char* error = gdImageStringFT(image, box.corners, colour, font_file.c_str(), size, angle, x, y, utf8.c_str());
  if (error) ThrowGdError("gdImageStringFT", error, "bitmap", __LINE__);
  return box;
}

GStr MeasuringCopy(const GStr& text) {
  std::string copy = text.str();
  if (copy.empty()) return text;
  // "Total" has no capital to replace, so its first letter is taken: "Äotal". The descender step
  // then changes the "o", giving "Äytal".
  if (FirstOf(copy, kTall) == std::string::npos) {
    const size_t at = FirstOf(copy, kTallTargets);
    copy[at == std::string::npos ? 0 : at] = kTallLetter;
  }
  if (FirstOf(copy, kDescenders) == std::string::npos) {
    size_t at = FirstOf(copy, kSmallTargets);
    // Capitals are the second choice: "OK" first becomes "ÄK" and then "Äy".
    if (at == std::string::npos) at = FirstOf(copy, kCapitalTargets);
    copy[at == std::string::npos ? 0 : at] = 'y';
  }
  return GStr(copy.data(), static_cast<int>(copy.size()));
}
