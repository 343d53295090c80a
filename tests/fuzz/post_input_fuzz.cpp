// The request's form input read field by field (PostInput's asynchronous
// mode, over a host's control block): read as the body arrives in pieces,
// with reads that time out, pages that ask with zero waits and a total that
// may be unknown, it gives the fields, values and end it gives with the
// whole body at hand. The host's reads move a fake clock on, so that read
// rounds and waits end without time passing.
//
// Input: byte 0 (bit 0: multipart with the boundary "b", bit 1: the
// boundary quoted in the content type, bit 2: a total the host does not
// know), byte 1 (bytes at hand before the first read), byte 2 (bytes per
// read), byte 3 (the pieces' maximum), byte 4 (which value reads wait 0
// ms), byte 5 (which reads time out first), then the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/request_input/post_input.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "tests/engine/core/request_input/post_input_fixture.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

using ValueRead = AsyncFormReader::ValueRead;

struct Reading {
  size_t available;     // bytes at hand before the first read
  size_t step;          // bytes per read
  bool unknown_total;   // the host gives no total
  unsigned time_outs;   // bit i: the i-th read (modulo 8) times out first
  int maximum;          // of a value piece
  unsigned zero_waits;  // bit i: the i-th value read (modulo 8) waits 0 ms
};

std::string ErrorText(GFatalExc* raised) {
  const std::unique_ptr<GFatalExc> owned(raised);
  const ErrorAttribute* reason = owned->GetError()->Attributes().Find("reason");
  return "raised " + owned->GetError()->GetCode().str() + " " + (reason ? reason->text.str() : "");
}

// The fields as a page takes them, one line each, then how the form ended.
std::string ReadForm(PostInput& input, const Reading& reading) {
  std::string form;
  unsigned value_reads = 0;
  try {
    for (;;) {
      ZenItem description;
      if (!input.AsyncReadNextPart(description)) return form + "(end)";
      if (description.GetListCount() == 0) return form + "(closing)";
      for (int i = 0; i < description.GetListCount(); ++i) {
        const refptr<ZenItem> member = description.GetListItem(i);
        form += member->GetName().str() + "=" + member->GetString() + ";";
      }
      form += " value=";
      for (bool asked_again = false;;) {
        const bool zero_wait = !asked_again && (reading.zero_waits >> (value_reads++ % 8) & 1) != 0;
        ZenItem piece;
        const ValueRead read = input.AsyncReadNextValue(piece, reading.maximum, reading.maximum, zero_wait ? 0 : -1);
        if (read == ValueRead::kFailed) return form + "(read failed)";
        if (read == ValueRead::kEnded) break;
        FuzzExpect(read == ValueRead::kPiece || zero_wait, "nothing yet after a long wait");
        asked_again = read == ValueRead::kNothingYet;
        form.append(reinterpret_cast<const char*>(piece.GetBinaryData()), piece.GetBinaryLength());
      }
      form += "\n";
    }
  } catch (GFatalExc* raised) {
    return form + "(" + ErrorText(raised) + ")";
  }
}

// One host for every run (it starts a thread of its own): SetBody gives
// each run its own body and reads.
EcbTestHost& Host() {
  static EcbTestHost host("POST", "/form.zml");
  return host;
}

std::string ReadBody(const char* type, std::string_view body, const Reading& reading) {
  FakeClock clock(2026, 12, 10, 12, 0, 0);  // a date the error log's name is made of
  ScopedClock use(clock);
  EcbTestHost& host = Host();
  host.SetContentType(type);
  const size_t available = std::min(reading.available, body.size());
  std::vector<EcbTestHost::ReadStep> script;
  unsigned reads = 0;
  for (size_t at = available; at < body.size(); at += reading.step) {
    if (reading.time_outs >> (reads++ % 8) & 1) script.push_back(EcbTestHost::Failure(10060));
    script.push_back({std::string(body.substr(at, reading.step))});
  }
  host.SetBody(std::string(body.substr(0, available)), script, reading.unknown_total ? PostInput::kUnknownLength : -1);
  ClockedReads clocked(host.ecb(), clock, PostInput::kAsyncReadRoundMs);
  PostInput input(host.ecb(), Params({{"min_post_speed", "0"}}));
  input.HandleAsyncPostData("POST");
  return ReadForm(input, reading);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const char* type = (data[0] & 1) == 0   ? "application/x-www-form-urlencoded"
                     : (data[0] & 2) == 0 ? "multipart/form-data; boundary=b"
                                          : "multipart/form-data; boundary=\"b\"";
  const std::string_view body(reinterpret_cast<const char*>(data) + 6, size - 6);
  const std::string whole = ReadBody(type, body, Reading{body.size(), 1, false, 0, 1 << 20, 0});
  const Reading pieces{data[1], 1u + data[2] % 16, (data[0] & 4) != 0, data[5], 1 + data[3] % 32, data[4]};
  FuzzExpectEqual(whole, ReadBody(type, body, pieces), "whole against pieces");
  return 0;
}
