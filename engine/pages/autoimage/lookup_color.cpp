/*
 * Turns a colour text into an RGB value, trying hexadecimal digits before colour names. An unknown
 * colour is logged and replaced by white, so it does not stop the image.
 */
#include "engine/pages/autoimage/color_names.h"

#include <cctype>
#include <string_view>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/log_safe.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Up to six hexadecimal digits and nothing else.
std::optional<uint32_t> HexNumber(std::string_view text) {
  // Six digits at most keep the value within 0xFFFFFF.
  if (text.empty() || text.size() > 6) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Setting bit 0x20 makes a letter lower case, so 'B' and 'b' both give 11; "1F" becomes 1 * 16
    // + 15 = 31.
    value = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                         : (c | 0x20) - 'a' + 10);
  }
  return value;
}

}  // namespace

uint32_t LookupColor(const GStr& color, const char* default_color) {
  const TraceScope trace("lookup_color", [&] {
    return GStr::Format("colorname='%s', defaultcolor='%s'", color.c_str(), default_color ? default_color : "(null)");
  });
  // The default takes the same path as a given colour, so it may be digits or a name too.
  const GStr text = color.IsEmpty() ? GStr(default_color ? default_color : "") : color;
  std::string_view view = text.view();
  if (const auto number = HexNumber(view.starts_with('#') ? view.substr(1) : view)) return *number;
  if (const auto named = FindColorName(text.c_str())) return *named;
  GLog::AppendError(GStr::Format("Unknown color '%s' requested in autoimage", LogSafe(text).c_str()));
  return kWhite;
}
