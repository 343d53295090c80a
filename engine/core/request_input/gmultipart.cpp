/*
 * Splits a multipart body that is wholly in memory into variables. Parse walks from boundary to
 * boundary, marks off each part's header text and content as ranges of the body, and hands them to
 * ParseOne, which reads the headers and stores the value in the scope, the target list or both.
 * SetBoundary must come before Parse, and so must SetTarget when a list is to be filled. A part
 * that ParseOne rejects is just not counted, while a broken layout ends the walk with the count so
 * far.
 */
#include "engine/core/request_input/gmultipart.h"

#include <cstring>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/headers/gheader_list.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

namespace {

constexpr char kHeadersEnd[] = "\r\n\r\n";
constexpr int kHeadersEndLength = 4;

void LogParseError(const char* message) { GLog::AppendError(GStr::Format("GMultipart::Parse: %s", message)); }

void LogPartError(const char* message, const GStr& outside_text) {
  // The outside text is appended after formatting, so a "%" in it is not read as a format.
  GLog::AppendError(GStr::Format("GMultipart::ParseOne: %s", message) + LogSafe(outside_text));
}

// Makes an empty attribute count as a missing one: an empty "filename" leaves the part a plain
// field, an empty "name" rejects it.
const GStr* NonEmpty(const GStr* text) { return text != nullptr && !text->IsEmpty() ? text : nullptr; }

refptr<ZenItem> FileValue(const char* content, int content_length, const GStr& filename, const GStr* type) {
  refptr<ZenItem> file = new ZenItem();
  file->SetList();
  // The cast picks the constructor for binary data; the name and type below go in as text.
  ZenItem data(static_cast<const void*>(content), content_length);
  file->AddToList(&data, "data", true);
  ZenItem name(filename.c_str(), filename.GetLength());
  file->AddToList(&name, "filename", true);
  if (type != nullptr) {
    ZenItem type_value(type->c_str(), type->GetLength());
    file->AddToList(&type_value, "type", true);
  }
  return file;
}

}  // namespace

void GMultipart::SetBoundary(const char* text) {
  if (text == nullptr) {
    boundary_.Empty();
    return;
  }
  if (text[0] != '"') {
    boundary_ = text;
    return;
  }
  const int closing = FindClosing(text);
  // For "abc" in quotes the closing quote is at 4, which leaves 3 characters. Without a closing
  // quote everything after the first is used.
  boundary_ = closing > 0 ? GStr(text + 1, closing - 1) : GStr(text + 1);
}

void GMultipart::SetTarget(ZenItem* target, const char* name) {
  target_ = target;
  has_target_ = name != nullptr;
  target_name_ = name;
}

int GMultipart::Parse(GScope* scope) {
  TraceScope trace("GMultipart::Parse");
  if (boundary_.IsEmpty()) {
    TraceLine("No boundary !");
    return -1;
  }
  if (body_ == nullptr || length_ <= 0) {
    TraceLine("No data !");
    return 0;
  }
  const int boundary_length = boundary_.GetLength();
  const char* end = body_ + length_;
  const char* pos = MemSearch(body_, length_, boundary_.c_str(), boundary_length);
  int count = 0;
  while (pos != nullptr) {
    const int remaining = static_cast<int>(end - pos);
    const int after_length = remaining - boundary_length;
    const char* after = pos + boundary_length;
    if (remaining < boundary_length || after_length < 2) {
      LogParseError("too little data left!");
      return count;
    }
    // The end is a "--" with at most two more bytes, room for a last CR LF. With more behind it,
    // the boundary is treated like one that begins a part.
    if (after_length <= 4 && after[0] == '-' && after[1] == '-') return count;
    const char* headers_end = MemSearch(after, after_length, kHeadersEnd, kHeadersEndLength);
    if (headers_end == nullptr) {
      TraceLine("body == NULL");
      LogParseError("Parse error: Unexpected end of POST-data ! (no value ?)");
      return count;
    }
    const char* content = headers_end + kHeadersEndLength;
    const char* next = MemSearch(content, static_cast<int>(end - content), boundary_.c_str(), boundary_length);
    if (next == nullptr) {
      TraceLine("next == NULL");
      LogParseError("Parse error: Unexpected end of POST-data ! (no terminating boundary ?)");
      return count;
    }
    // The CR LF "--" before the next boundary is no part of the content.
    const int content_length = static_cast<int>(next - headers_end) - 8;
    // The 8 is the empty line's 4 bytes plus the CR LF "--" before the boundary: headers ending at
    // 100 and a boundary at 118 leave 10 bytes of content from 104. Below zero, the two boundaries
    // are too close together to hold those 8 bytes.
    if (content_length < 0) {
      TraceLine("body_length = %d !", content_length);
      LogParseError("Parse error: body_length < 0 !");
      return count;
    }
    if (ParseOne(scope, after, static_cast<int>(content - after), content, content_length)) ++count;
    // The boundary that ended this part also begins the next one, so it is not searched for again.
    pos = next;
  }
  return count;
}

bool GMultipart::ParseOne(GScope* scope, const char* headers_text, int headers_length, const char* content,
                          int content_length) {
  GHeaderList headers;
  headers.Parse(headers_text, headers_length);
  refptr<GHeader> disposition = headers.Find("content-disposition");
  if (!disposition) {
    LogPartError("no 'content-disposition' in header: ", GStr(headers_text, headers_length));
    return false;
  }
  if (disposition->GetValue().CompareNoCase("form-data") != 0) {
    LogPartError("unknown 'content-disposition': ", disposition->GetRawValue());
    return false;
  }
  const GStr* name = NonEmpty(disposition->GetAttribute("name"));
  if (name == nullptr) {
    LogPartError("required argument 'name' missing (or has no value) in 'content-disposition': ",
                 disposition->GetRawValue());
    return false;
  }
  const GStr* filename = NonEmpty(disposition->GetAttribute("filename"));
  const GStr* type = headers.GetValue("content-type");
  const GStr* encoding = NonEmpty(headers.GetValue("content-transfer-encoding"));
  // The content is stored byte for byte without decoding, so a part that declares any transfer
  // encoding is rejected.
  if (encoding != nullptr) {
    LogPartError("don't know how to handle content-transfer-encoding: ", *encoding);
    return false;
  }
  refptr<ZenItem> value = filename != nullptr ? FileValue(content, content_length, *filename, type)
                                              : refptr<ZenItem>(new ZenItem(content, content_length));
  if (scope != nullptr) scope->SetVariable(name->c_str(), value.get(), true);
  // A part can go both to the scope and to the list; neither excludes the other.
  if (has_target_ && target_ != nullptr && name->CompareNoCase(target_name_) == 0) {
    target_->AddToList(value.get(), nullptr, true);
  }
  if (filename != nullptr && !has_target_) {
    TraceLine("A file: name='%.128s', filename='%.128s', type='%.128s', length=%ld", name->c_str(), filename->c_str(),
              type != nullptr ? type->c_str() : "", static_cast<long>(content_length));
  }
  return true;
}
