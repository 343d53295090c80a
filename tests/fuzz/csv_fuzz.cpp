// CSV text read and written: csv_decode takes a text or raises S018 (an
// unclosed quote) or, when strict, S019, nothing else; and with empty rows
// left out, what it read, written by csv_encode (the header line first),
// reads back to the same rows with the same fields.
//
// Input: byte 0 (bit 0: no_header, 1: trim_names, 2: trim_data, 3:
// skip_empty_lines, 4: strict, bits 5-6: the separator: the default
// candidates, ",", ";" or a tab), then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/funcs/csv/csv_handlers.h"
#include "engine/values/model/zen_list.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/handler_call.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

void SetOption(ZenItem& options, const char* name, const ZenItem& value) { options.AddToList(&value, name, true); }

ZenItem Options(const char* separator, bool no_header, bool trim_names, bool trim_data, bool skip_empty, bool strict) {
  ZenItem options;
  options.SetList();
  if (separator != nullptr) SetOption(options, "separator", ZenItem(separator));
  SetOption(options, "no_header", ZenItem(no_header));
  SetOption(options, "trim_names", ZenItem(trim_names));
  SetOption(options, "trim_data", ZenItem(trim_data));
  SetOption(options, "skip_empty_lines", ZenItem(skip_empty));
  SetOption(options, "strict", ZenItem(strict));
  return options;
}

// The rows' fields, each named as the row names it; the rows' own names
// (their line numbers) are left out, as writing drops the lines left out.
std::string Transcript(const ZenItem& rows) {
  std::string text;
  for (int i = 0; i < rows.GetListCount(); ++i) {
    const refptr<ZenItem> row = rows.GetListItem(i);
    for (int j = 0; j < row->GetListCount(); ++j) {
      const refptr<ZenItem> field = row->GetListItem(j);
      text += (j ? "|" : "") + field->GetName().str() + "=" + field->GetString();
    }
    text += "\n";
  }
  return text;
}

// Whether writing the rows with a header line names their fields as read:
// the header line comes from the first row, whose fields must all have names
// (a field past the header's, or under an empty header field, has none and
// would be written as "UNNAMED<n>").
bool HeaderWritesBack(const ZenItem& rows) {
  if (rows.GetListCount() == 0) return true;
  const refptr<ZenItem> first = rows.GetListItem(0);
  for (int j = 0; j < first->GetListCount(); ++j) {
    if (first->GetListItem(j)->GetName().IsEmpty()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const bool no_header = flags & 1, skip_empty = flags & 8, strict = flags & 16;
  static const char* const kSeparators[] = {nullptr, ",", ";", "\t"};
  ZenItem text(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  ZenItem options = Options(kSeparators[flags >> 5 & 3], no_header, flags & 2, flags & 4, skip_empty, strict);
  ZenItem rows;
  const std::string code = CallHandler(csv::Decode, rows, {&text, &options});
  if (!code.empty()) {
    FuzzExpect(code == "S018" || (code == "S019" && strict), ("csv_decode raised " + code).c_str());
    return 0;
  }
  // Rows of empty fields only are written as lines that read as nothing.
  if (!skip_empty || (!no_header && !HeaderWritesBack(rows))) return 0;
  ZenItem separator(",");
  ZenItem header(!no_header);
  ZenItem written;
  FuzzExpectEqual("", CallHandler(csv::Encode, written, {&rows, &separator, &header}), "csv_encode raised");
  ZenItem again_options = Options(",", no_header, false, false, true, false);
  ZenItem again;
  FuzzExpectEqual("", CallHandler(csv::Decode, again, {&written, &again_options}),
                  "what csv_encode wrote does not read");
  FuzzExpectEqual(Transcript(rows), Transcript(again), "rows read, written and read again");
  return 0;
}
