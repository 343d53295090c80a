/*
 * Turns one named request value into one generator field. Most names are found in two tables that
 * pair a name with a pointer to a member; the names that need a check or a conversion of their own
 * are handled in ApplyAutoImageParameter itself. Values are either bounded to fit or, for
 * "template" and "font", refused through the result, and a refused or unknown parameter leaves the
 * fields untouched.
 */
#include "engine/core/autoimage/auto_image_parameters.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The text fields, by parameter name; several names may set one field.
struct TextParameter {
  const char* name;
  // A pointer to member, so one constant table serves every AutoImageFields object.
  GStr AutoImageFields::*field;
};

// "text" is cut to kMaxTextLength first.
constexpr TextParameter kTextParameters[] = {
    {"textcolor", &AutoImageFields::text_color},
    {"state", &AutoImageFields::state},
    {"type", &AutoImageFields::type},
    {"category", &AutoImageFields::type},
    {"align", &AutoImageFields::align},
    {"align_within_middle", &AutoImageFields::align_within_middle},
    {"valign", &AutoImageFields::valign},
    {"style", &AutoImageFields::font_style},
    {"fontstyle", &AutoImageFields::font_style},
    {"fontweight", &AutoImageFields::font_style},
    {"fgcolor", &AutoImageFields::fg_color},
    {"bgcolor", &AutoImageFields::bg_color},
    {"antialias", &AutoImageFields::antialias},
    {"underline", &AutoImageFields::underline},
};

struct IntegerParameter {
  const char* name;
  int32_t AutoImageFields::*field;
  bool bounded;  // an image side
};

// With the flag set, 5000 becomes 4096 and -5 becomes 0; without it, -5 is kept.
constexpr IntegerParameter kIntegerParameters[] = {
    {"width", &AutoImageFields::width, true},     {"height", &AutoImageFields::height, true},
    {"xpad", &AutoImageFields::xpad, false},      {"ypad", &AutoImageFields::ypad, false},
    {"xoffset", &AutoImageFields::xoffset, false}, {"yoffset", &AutoImageFields::yoffset, false},
    {"bgfill", &AutoImageFields::bgfill, false},
};

// 300 gives 256 and a negative size 0. A NaN fails the comparison and gives 0 too, which std::min
// alone would not ensure.
double BoundedFontSize(double size) { return size >= 0 ? std::min(size, kMaxFontSize) : 0; }

}  // namespace

AutoImageParameter ApplyAutoImageParameter(AutoImageFields& fields, const char* name, const ZenItem& value) {
  if (std::strcmp(name, "text") == 0) {
    const std::string_view text = value.GetString();
    // Counted in bytes: of 300, the first 256 are kept. A shorter or empty text passes whole.
    fields.text = GStr(text.substr(0, kMaxTextLength));
    return AutoImageParameter::kApplied;
  }
  // Where two names share a field, such as "type" and "category", the one applied last wins.
  for (const TextParameter& parameter : kTextParameters) {
    if (std::strcmp(name, parameter.name) == 0) {
      fields.*parameter.field = GStr(value.GetString());
      return AutoImageParameter::kApplied;
    }
  }
  for (const IntegerParameter& parameter : kIntegerParameters) {
    if (std::strcmp(name, parameter.name) == 0) {
      const int32_t number = value.GetInt();
      fields.*parameter.field = parameter.bounded ? std::clamp(number, 0, kMaxImageSide) : number;
      return AutoImageParameter::kApplied;
    }
  }
  if (std::strcmp(name, "fontsize") == 0) {
    fields.font_size = BoundedFontSize(value.GetNumber());
  } else if (std::strcmp(name, "angle") == 0) {
    fields.angle = value.GetNumber();
  } else if (std::strcmp(name, "template") == 0) {
    const GStr path(value.GetString());
    // Tested before the assignment, so a refused path never reaches the field.
    if (!IsConfinedTemplatePath(path)) return AutoImageParameter::kOutside;
    fields.template_path = path;
  } else if (std::strcmp(name, "font") == 0) {
    const GStr font(value.GetString());
    if (!IsBareFontName(font)) return AutoImageParameter::kOutside;
    fields.font = font;
  } else {
    return AutoImageParameter::kUnknown;
  }
  return AutoImageParameter::kApplied;
}

bool IsConfinedTemplatePath(const GStr& path) {
  const std::string_view text = path.view();
  // A null byte is refused because C file functions would end the path there and see another name
  // than the one checked.
  if (text.empty() || text.front() != '/' || text.find('\\') != std::string_view::npos ||
      text.find('\0') != std::string_view::npos) {
    return false;
  }
  // Walks the segments between slashes: "/a/../b" yields "a", then "..", and is refused. Segments
  // are compared whole, so "..a" passes, and so does the empty one in "//". Each turn moves
  // `start` past the slash found, or past the end, which stops the loop.
  for (size_t start = 1; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsBareFontName(const GStr& name) {
  const std::string_view text = name.view();
  // The explicit length 3 keeps the null character in the set; without it the literal would end
  // before that character.
  return !text.empty() && text != "." && text != ".." && text.find_first_of(std::string_view("/\\\0", 3)) ==
                                                          std::string_view::npos;
}
