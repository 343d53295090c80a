// The form reader that takes a body field by field while it arrives: read
// in the reads, piece sizes and waits that the input's first bytes choose,
// it gives what it gives with the whole body at hand; and a URL-encoded body
// of plain name=value pairs gives the variables that ParseQuery stores.
//
// Input: byte 0 (bit 0: multipart with the boundary "b"), byte 1 (bytes per
// read), byte 2 (the pieces' maximum), byte 3 (which value reads wait 0 ms),
// then the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/request_input/async_form_reader.h"
#include "engine/core/request_input/query_parse.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

using ValueRead = AsyncFormReader::ValueRead;

// The body after what was at hand at first, `step` bytes a read.
class ScriptedBody final : public AsyncBodySource {
 public:
  ScriptedBody(refptr<GDataBuffer> buffer, std::string_view rest, size_t step)
      : buffer_(std::move(buffer)), rest_(rest), step_(step) {}
  bool ReadMore() override {
    if (rest_.empty()) return false;
    const size_t count = std::min(step_, rest_.size());
    buffer_->Write(rest_.data(), static_cast<int>(count));
    rest_.remove_prefix(count);
    return true;
  }
  bool BytesLeft() const override { return !rest_.empty(); }

 private:
  refptr<GDataBuffer> buffer_;
  std::string_view rest_;
  size_t step_;
};

struct Field {
  std::string description;
  std::string value;
};

struct Form {
  std::vector<Field> fields;
  std::string end;  // how reading ended
};

struct Reading {
  size_t available;     // bytes at hand before the first read
  size_t step;          // bytes per read
  int maximum;          // of a piece
  unsigned zero_waits;  // bit i: the i-th value read (modulo 8) waits 0 ms
};

std::string ErrorText(GFatalExc* raised) {
  const std::unique_ptr<GFatalExc> owned(raised);
  const ErrorAttribute* reason = owned->GetError()->Attributes().Find("reason");
  return "raised " + owned->GetError()->GetCode().str() + " " + (reason ? reason->text.str() : "");
}

Form ReadForm(bool multipart, std::string_view body, const Reading& reading) {
  Form form;
  refptr<GDataBuffer> buffer = new GDataBuffer(0, 1024);
  buffer->Write(body.data(), static_cast<int>(std::min(reading.available, body.size())));
  ScriptedBody source(buffer, body.substr(std::min(reading.available, body.size())), reading.step);
  AsyncFormReader reader(multipart ? "--b" : "&", buffer, source);
  unsigned value_reads = 0;
  try {
    for (;;) {
      ZenItem description;
      if (!reader.NextPart(description)) {
        form.end = "end";
        return form;
      }
      if (description.GetListCount() == 0) {
        form.end = "closing";
        return form;
      }
      Field& field = form.fields.emplace_back();
      for (int i = 0; i < description.GetListCount(); ++i) {
        refptr<ZenItem> member = description.GetListItem(i);
        field.description += member->GetName().str() + "=" + member->GetString() + ";";
      }
      for (bool asked_again = false;;) {
        const bool zero_wait = !asked_again && (reading.zero_waits >> (value_reads++ % 8) & 1) != 0;
        ZenItem piece;
        const ValueRead read = reader.NextValue(piece, reading.maximum, reading.maximum, zero_wait ? 0 : -1);
        FuzzExpect(read != ValueRead::kFailed, "a read of the body failed");
        if (read == ValueRead::kEnded) break;
        FuzzExpect(read == ValueRead::kPiece || zero_wait, "nothing yet after a long wait");
        asked_again = read == ValueRead::kNothingYet;
        FuzzExpect(piece.GetBinaryLength() > 0 || asked_again, "an empty piece");
        field.value.append(reinterpret_cast<const char*>(piece.GetBinaryData()), piece.GetBinaryLength());
      }
    }
  } catch (GFatalExc* raised) {
    form.end = ErrorText(raised);
  }
  return form;
}

std::string Transcript(const Form& form) {
  std::string text;
  for (const Field& field : form.fields) text += field.description + " value=" + field.value + "\n";
  return text + "(" + form.end + ")";
}

// Pairs that ParseQuery and the field reader split alike: every piece
// between "&" holds a "=" (the field reader takes a name up to the next "=").
bool PlainPairs(std::string_view body) {
  if (body.empty()) return false;
  for (size_t at = 0; at <= body.size();) {
    const size_t amp = std::min(body.find('&', at), body.size());
    const std::string_view piece = body.substr(at, amp - at);
    if (piece.find('=') == std::string_view::npos && !(piece.empty() && amp == body.size() && at > 0)) return false;
    at = amp + 1;
  }
  return true;
}

std::string Variables(GScope& scope) {
  std::string shown;
  for (refptr<GVarNode> node = scope.FirstVariable(); node; node = scope.NextVariable()) {
    shown += node->GetName().str() + "=" + node->GetItem()->GetString() + "\n";
  }
  return shown;
}

void ExpectWhatParseQueryStores(std::string_view body, const Form& form) {
  refptr<GScope> parsed = new GScope("input");
  ParseQueryInto(parsed.get(), body);
  refptr<GScope> read = new GScope("input");
  for (const Field& field : form.fields) {
    const std::string name = field.description.substr(5, field.description.size() - 6);  // "name=...;"
    ZenItem value(field.value.c_str());
    read->SetVariable(name.c_str(), &value, true);
  }
  FuzzExpectEqual(Variables(*parsed), Variables(*read), "ParseQuery against the field reader");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool multipart = (data[0] & 1) != 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 4, size - 4);
  const Form whole = ReadForm(multipart, body, Reading{body.size(), 1, 1 << 20, 0});
  const Reading pieces{static_cast<size_t>(data[0] >> 1), 1u + data[1] % 16, 1 + data[2] % 32, data[3]};
  FuzzExpectEqual(Transcript(whole), Transcript(ReadForm(multipart, body, pieces)), "whole against pieces");
  if (!multipart && whole.end == "end" && PlainPairs(body)) ExpectWhatParseQueryStores(body, whole);
  return 0;
}
