/*
 * Formats a request's starting line for the text log, with placeholders for results not yet known,
 * and the padded client field that can later be written over it.
 */
#include "engine/core/request/request_log_line.h"

RequestLogStart FormatRequestLogStart(const GStr& start_time, const GStr& client, unsigned long thread_id,
                                      const GStr& method, const GStr& path, const GStr& query) {
  RequestLogStart line;
  const GStr thread = GStr::Format("{%lX}", thread_id);
  line.text = GStr::Format("%s %-20s %-16s ???        -       s %-6s %s %s", start_time.c_str(), client.c_str(), "?",
                           thread.c_str(), method.c_str(), path.c_str());
  if (!query.IsEmpty()) {
    line.text += "?";
    line.text += query;
  }
  line.text += "\r\n";
  // Padding never cuts, so a client 5 characters over kLogClientWidth moves everything after it by
  // 5.
  if (client.GetLength() > kLogClientWidth) line.offset_shift = client.GetLength() - kLogClientWidth;
  return line;
}

GStr FormatLogClientField(const GStr& client, int width) { return GStr::Format("%-*s", width, client.c_str()); }
