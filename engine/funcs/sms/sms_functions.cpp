/*
 * Hands a text message to a local SMS gateway as one colon-separated record in a mailslot. Send
 * checks the recipient, builds the record, checks its length, and only then opens the mailslot, so
 * a raised error leaves nothing written. Mailslot failures and the warning for a cut message go to
 * the current request through Report instead, and the page goes on. The table at the end offers
 * Send with three or four arguments.
 */
#include "engine/funcs/sms/sms_functions.h"

#include <cstring>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/numbers/number_text.h"
#include "platform/base/last_error.h"
#include "platform/net/mailslot.h"
#include "platform/text/win32_texts.h"

namespace {

constexpr char kGatewayMailslot[] = "\\\\.\\mailslot\\parvel\\outgoing";
constexpr int kMaxRecordLength = 255;
constexpr int kMaxMessageLength = 160;
constexpr int kDefaultValidity = 15;

// Reports `error` to the current request; the page goes on.
void Report(const refptr<GErrMsg>& error) {
  // Without a thread or a request there is nobody to tell, and the error is dropped.
  ValuesThread* thread = CurrentValuesThread();
  if (RequestView* request = thread ? thread->GetRequest() : nullptr) request->AddError(error);
}

// C010 with what went wrong and the system's text of the last error.
void ReportFailure(const char* what) {
  // The code is read before the text is built, since later system calls may replace it.
  const uint32_t code = platform::GetLastError();
  GStr text(what);
  if (const char* system_text = platform::Win32ErrorText(code)) text += GStr("<br>\nLast Error:") + system_text;
  TraceLine("%s", text.c_str());
  refptr<GErrMsg> error = new GErrMsg('C', 10);
  error->AddDebugInfo(text.c_str());
  Report(error);
}

// The gateway reads the record's fields up to the next ':', so a recipient
// is a number alone: an optional '+' and at least one digit.
bool IsTelephoneNumber(const char* msid) {
  // The sign is skipped once, at the start only: "+123" and "123" pass, while "+", "", "1+2" and
  // "12:3" fail.
  const char* digits = *msid == '+' ? msid + 1 : msid;
  if (*digits == '\0') return false;
  for (const char* at = digits; *at; ++at) {
    if (*at < '0' || *at > '9') return false;
  }
  return true;
}

bool Send(ZenItem& result, const PositionalArguments& arguments) {
  const int sms_id = ToInt32(arguments[0].GetNumber());
  const char* msid = arguments[1].GetString();
  const char* message = arguments[2].GetString();
  // Count() tells the two table entries apart: the validity is read only when a fourth argument
  // was given.
  const int validity = arguments.Count() > 3 ? ToInt32(arguments[3].GetNumber()) : kDefaultValidity;
  const TraceScope trace("sms_send", [&] {
    return GStr::Format("sms_id = %d, msid='%s', message='%s', validity=%d", sms_id, msid, message, validity);
  });
  // The answer is 0 until the write succeeds, so the early returns below need not set it.
  result.SetNumber(0, 0);
  if (!IsTelephoneNumber(msid)) RaiseCoded('S', 57, {{"msid", GStr(msid)}});
  const int length = static_cast<int>(std::strlen(message));
  const int sent_length = length < kMaxMessageLength ? length : kMaxMessageLength;
  // The precision in %.*s cuts the message to 160 characters. Id 7, number +123, validity 15 and
  // message "Hi" give "7:+123:15:Hi", 12 characters.
  const GStr record = GStr::Format("%d:%s:%d:%.*s", sms_id, msid, validity, sent_length, message);
  // Id and validity take at most 11 characters each, the colons 3 and the message 160, 185 in all.
  // A number of up to 70 characters therefore fits; only a longer one can get here.
  if (record.GetLength() > kMaxRecordLength) {
    refptr<GErrMsg> error = CodedError('W', 30, {{"func", GStr("sms::send")}, {"expr", GStr("record length <= 255")}});
    throw new GFuncExc(error.get());
  }
  // Comes after the length check, so a record that is refused does not also leave a warning about
  // cutting.
  if (length > kMaxMessageLength) {
    Report(CodedError('S', 35, {{"length", GStr::Format("%d", length)}, {"maxlength", GStr::Format("%d", kMaxMessageLength)}}));
  }
  platform::MailslotWriter mailslot;
  if (!mailslot.Open(kGatewayMailslot)) {
    ReportFailure("Cannot open the mailslot");
    return true;
  }
  // The added 1 sends the closing zero byte too: 13 bytes for the 12-character example above.
  if (!mailslot.Write(record.c_str(), static_cast<size_t>(record.GetLength()) + 1)) {
    mailslot.Close();
    ReportFailure("Cannot write to the mailslot");
    return true;
  }
  mailslot.Close();
  TraceLine("Seems ok.");
  result.SetNumber(1, 0);
  return true;
}

}  // namespace

// Both entries share one name and one handler and differ in their argument count; the null entry
// ends the table.
const FuncTableEntry kSmsFunctions[] = {
    {"send", Send, 3, {ZEN_NUMBER, ZEN_STRING, ZEN_STRING},
     {"sms_id, msid, message",
      "Hands the message (at most 160 characters; longer is cut, with the warning S035) for the "
      "number msid (an optional '+' and digits, else S057) to the SMS gateway's mailslot, valid 15 minutes; 1 "
      "when handed over, else 0 with C010.",
      "S057 W030 S035 C010"}},
    {"send", Send, 4, {ZEN_NUMBER, ZEN_STRING, ZEN_STRING, ZEN_NUMBER},
     {"sms_id, msid, message, validity",
      "As sms::send(sms_id, msid, message), valid validity minutes.", "S057 W030 S035 C010"}},
    {nullptr, nullptr, 0, {}},
};
