/*
 * Derives the field separator from the body's content type. AsyncSeparatorFor matches the type
 * with regard to case and leaves a multipart type to MultipartSeparator, which cuts out the
 * boundary. Failures throw through RaiseInvalidPostData, so a returned separator needs no error
 * check.
 */
#include "engine/core/request_input/async_separator.h"

#include <cstring>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/text_scanners.h"

namespace {

constexpr char kUrlencoded[] = "application/x-www-form-urlencoded";
constexpr char kMultipart[] = "multipart/form-data";

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

GStr MultipartSeparator(const char* content_type) {
  const char* found = strstr(content_type, "boundary");
  if (found == nullptr) RaiseInvalidPostData(GStr::Format("No boundary found in Content-Type: %s", content_type));
  const char* value = found + strlen("boundary");
  if (*value != '\0') ++value;  // the "="
  while (*value == ' ' || *value == '\t' || *value == '=') ++value;
  if (*value != '"') return GStr::Format("--%s", value);
  // The closing quote's offset counts from the opening one: "abc" in quotes gives 4, hence length
  // 3. Without a closing quote the rest of the text is taken.
  const int closing = FindClosing(value);
  const int length = closing > 0 ? closing - 1 : static_cast<int>(strlen(value + 1));
  return GStr::Format("--%.*s", length, value + 1);
}

}  // namespace

void RaiseInvalidPostData(const GStr& reason) {
  refptr<GErrMsg> error = new GErrMsg('W', 33);
  error->SetAttr("reason", reason.c_str());
  throw new GFatalExc(error.get());
}

GStr AsyncSeparatorFor(const char* content_type) {
  if (content_type == nullptr) content_type = "";
  // The ";" lets parameters follow, but no longer type name that merely begins the same.
  if (strcmp(content_type, kUrlencoded) == 0 || StartsWith(content_type, GStr::Format("%s;", kUrlencoded).c_str())) {
    return "&";
  }
  if (StartsWith(content_type, kMultipart)) return MultipartSeparator(content_type);
  RaiseInvalidPostData(GStr::Format("Do not know how to asynchronously parse Content-Type: %s", content_type));
}
