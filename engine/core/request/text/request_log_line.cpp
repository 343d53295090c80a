/*
 * Builds the start of a request's log line, with placeholders for what is known only later, such
 * as the user, which the request overwrites in place.
 */
#include "engine/core/request/text/request_log_line.h"

#include <string>

#include "engine/foundation/text/aligned_fields.h"

RequestLogStart FormatRequestLogStart(const GStr& start_time, const GStr& client, unsigned long thread_id,
                                      const GStr& method, const GStr& path, const GStr& query) {
  RequestLogStart line;
  std::string thread = "{";
  AppendUpperHex(thread, thread_id);
  thread += '}';
  std::string text;
  text.reserve(96 + client.GetLength() + method.GetLength() + path.GetLength() + query.GetLength());
  text += start_time.c_str();
  text += ' ';
  AppendLeftAligned(text, client.c_str(), kLogClientWidth);
  text += ' ';
  AppendLeftAligned(text, "?", kLogUserWidth);
  text += " ???        -       s ";
  AppendLeftAligned(text, thread, 6);
  text += ' ';
  text += method.c_str();
  text += ' ';
  text += path.c_str();
  if (!query.IsEmpty()) {
    text += '?';
    text += query.view();
  }
  text += "\r\n";
  line.text = GStr(std::string_view(text));
  // A client wider than its column pushes the later fields right: 5 characters too many give a
  // shift of 5, by which their fixed offsets are then off.
  if (client.GetLength() > kLogClientWidth) line.offset_shift = client.GetLength() - kLogClientWidth;
  return line;
}

// Pads up to the width but does not cut a longer client.
GStr FormatLogClientField(const GStr& client, int width) { return GStr::Format("%-*s", width, client.c_str()); }
