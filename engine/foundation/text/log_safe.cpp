/*
 * The run before the first control character is copied in one piece; from there on each byte is
 * looked at and either kept or escaped.
 */
#include "engine/foundation/text/log_safe.h"

namespace {

// The parameter is unsigned because a signed char holding 0xE4 would be negative and count as
// below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

GStr LogSafe(const GStr& outside_text) {
  const std::string_view text = outside_text.view();
  size_t at = 0;
  while (at < text.size() && !IsControl(static_cast<unsigned char>(text[at]))) ++at;
  if (at == text.size()) return outside_text;  // the common case: nothing to show differently
  GStr shown(text.data(), static_cast<int>(at));
  for (; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (!IsControl(c)) {
      shown += static_cast<char>(c);
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown.AppendFormat("\\x%02x", c);
    }
  }
  return shown;
}
