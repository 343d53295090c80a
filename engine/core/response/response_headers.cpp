/*
 * Works on the header list at two moments of a response: AddDefaults fills gaps when the status is
 * set, and FinishForSending makes the last corrections just before the list is turned into text.
 * The remaining functions decide about compression and format the date and entity tag.
 */
#include "engine/core/response/response_headers.h"

#include <cstring>
#include <ctime>

namespace response_headers {

bool IsCompressibleType(const GStr& content_type) {
  return std::strncmp(content_type.c_str(), "text/", 5) == 0 || content_type == "application/json" ||
         content_type == "application/javascript";
}

bool WantsCompression(const GHeaderList& headers) {
  const GStr* type = headers.GetValue("Content-Type");
  // A length stated by the page would not match the compressed body, and a body with an encoding
  // is already encoded.
  return type != nullptr && IsCompressibleType(*type) && headers.GetValue("Content-Length") == nullptr &&
         headers.GetValue("Content-Encoding") == nullptr;
}

bool AcceptsGzip(const GStr& accept_encoding) { return std::strstr(accept_encoding.c_str(), "gzip") != nullptr; }

namespace {

// The texts set on every answer, made once and shared.
struct DefaultTexts {
  const GStr content_type{"Content-Type"};
  const GStr text_html{"text/html"};
  const GStr last_modified{"Last-Modified"};
  const GStr expires{"Expires"};
  const GStr expired{"Thu, 01 Jan 1970 00:00:00 GMT"};
  const GStr cache_control{"Cache-Control"};
  const GStr no_caching{"private, max-age=0"};
};

const DefaultTexts& Texts() {
  static const DefaultTexts texts;
  return texts;
}

}  // namespace

void AddDefaults(GHeaderList& headers, bool page_loaded, int64_t now) {
  const DefaultTexts& texts = Texts();
  if (!headers.IsSet(texts.content_type)) headers.Set(texts.content_type, texts.text_html);
  if (!headers.IsSet(texts.last_modified) && page_loaded) headers.Set(texts.last_modified, HttpDateText(now));
  // The two headers go together: a page that set its own "Expires" gets no "Cache-Control" from
  // here.
  if (!headers.IsSet(texts.expires)) {
    headers.Set(texts.expires, texts.expired);
    headers.Set(texts.cache_control, texts.no_caching);
  }
}

void FinishForSending(GHeaderList& headers, int status, const GStr& charset) {
  const DefaultTexts& texts = Texts();
  // Repeated here because a 304 gets no defaults and the list may have been cleared since the
  // status was set.
  if (!headers.IsSet(texts.content_type)) headers.Set(texts.content_type, texts.text_html);
  const GStr* type = headers.GetValue("Content-Type");
  // With charset "UTF-8", "text/html" becomes "text/html; charset=UTF-8", while "application/json"
  // stays as it is.
  if (type != nullptr && std::strncmp(type->c_str(), "text/", 5) == 0 &&
      std::strstr(type->c_str(), "charset=") == nullptr && !charset.IsEmpty()) {
    headers.Set("Content-Type", *type + "; charset=" + charset);
  }
  // Comes last, so that a "Content-Type" added above is removed as well.
  if (status == 304) {
    headers.Remove("Content-Length");
    headers.Remove("Content-Type");
    headers.Remove("Transfer-Encoding");
  }
}

GStr HttpDateText(int64_t seconds) {
  // HTTP dates use English names whatever the locale. For 0 seconds tm_wday is 4 and tm_mon is 0,
  // giving "Thu, 01 Jan 1970 00:00:00 GMT".
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t value = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&value, &utc);
  return GStr::Format("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                      utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

GStr QuotedETag(GMD5& body_digest) { return GStr::Format("\"%s\"", body_digest.HexDigest()); }

}  // namespace response_headers
