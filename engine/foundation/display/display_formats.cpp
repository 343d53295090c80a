/*
 * Formats byte counts, durations and memory contents as text for display, each function returning
 * a new string and keeping no state between calls.
 */
#include "engine/foundation/display/display_formats.h"

namespace {

constexpr int kBytesPerLine = 8;
constexpr double kKilo = 1024.0;
constexpr double kMega = kKilo * 1024.0;
constexpr double kGiga = kMega * 1024.0;

// "%.2lf", "%.1lf" or "%.0lf" of value/unit by magnitude, and the suffix.
GStr FormatInUnit(double bytes, double unit, char suffix) {
  const double value = bytes / unit;
  // Keeps about three digits: 1536 bytes give "1.50k", 10240 "10.0k" and 102400 "100k".
  const int decimals = bytes < 10 * unit ? 2 : bytes < 100 * unit ? 1 : 0;
  return GStr::Format("%.*lf%c", decimals, value, suffix);
}

char Printable(unsigned char byte) { return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.'; }

}  // namespace

GStr FormatSize(double bytes) {
  if (bytes < kKilo) return GStr::Format("%.0lf", bytes);
  if (bytes < kMega) return FormatInUnit(bytes, kKilo, 'k');
  if (bytes < kGiga) return FormatInUnit(bytes, kMega, 'M');
  return GStr::Format("%.2lfG", bytes / kGiga);
}

GStr FormatDuration(int64_t seconds) {
  const long minutes = static_cast<long>(seconds / 60);
  const long hours = minutes / 60;
  const long days = hours / 24;
  GStr text;
  // The tests use the running totals, not the remainders, so once a unit is shown the smaller ones
  // follow even at zero: 86400 seconds give "1d00h00m00s", 5 give "05s".
  if (days > 0) text.AppendFormat("%ldd", days);
  if (hours > 0) text.AppendFormat("%02ldh", hours % 24);
  if (minutes > 0) text.AppendFormat("%02ldm", minutes % 60);
  text.AppendFormat("%02lds", static_cast<long>(seconds % 60));
  return text;
}

GStr HexDump(const void* address, int length) {
  if (!address || length <= 0) return GStr();
  const auto* bytes = static_cast<const unsigned char*>(address);
  GStr dump;
  for (int line = 0; line < length; line += kBytesPerLine) {
    const int count = length - line < kBytesPerLine ? length - line : kBytesPerLine;
    GStr hex = GStr::Format("%04X: ", line);
    GStr chars;
    for (int i = 0; i < count; ++i) {
      hex.AppendFormat("%02X ", bytes[line + i]);
      chars += Printable(bytes[line + i]);
    }
    // With a four-digit offset a full line is 6 characters plus 8 times 3, 30 in all, so padding
    // to 30 keeps the text column aligned on a short last line. Printable turns NUL into ".", so
    // "%s" shows the whole line.
    dump.AppendFormat("    %-30s\t%s\n", hex.c_str(), chars.c_str());
  }
  return dump;
}
