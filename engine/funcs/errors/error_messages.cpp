// A code's message and details, expanded against the request's variables.
#include <cctype>
#include <cstdlib>

#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/error_text_hooks.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/funcs/errors/error_handlers.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/host/page_part_view.h"
#include "engine/values/host/values_thread.h"

namespace errors {
namespace {

// The application's error texts give every code they hold this class and
// level, whatever the built-in catalogue says.
constexpr int kTextTableType = 1;
constexpr int kTextTableLevel = 3;

// The number from the leading digits after the letter; 0 without digits.
int CodeNumber(const char* code) {
  int number = 0;
  for (const char* p = code + 1; isdigit(static_cast<unsigned char>(*p)) && number < 100000; ++p) {
    number = number * 10 + (*p - '0');
  }
  return number;
}

void Append(ZenItem& list, const char* name, const ZenItem& value) { list.AddToList(&value, name, true); }

// A template expanded against the request's variables (a name the request
// does not have fails the call); as it stands without a request.
GStr Expanded(ValuesRequest* request, const GStr& text) {
  return request ? ExpandVariables(*request, text) : text;
}

void MakeErrorList(ZenItem& result, const char* code, int type, int level, const GStr& message,
                   const GStr& details) {
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  // Both texts are expanded before the result changes: a failing expansion
  // leaves nothing half made.
  const GStr error_text = Expanded(request, message);
  const GStr info_text = Expanded(request, details);
  result.SetList();
  Append(result, "code", ZenItem(code));
  Append(result, "type", ZenItem(static_cast<double>(type), 0));
  Append(result, "level", ZenItem(static_cast<double>(level), 0));
  Append(result, "field", ZenItem(""));
  Append(result, "error", ZenItem(error_text.c_str()));
  Append(result, "info", ZenItem(info_text.c_str()));
  Append(result, "debug", ZenItem(""));
  if (PagePartView* part = thread ? thread->GetPagePart() : nullptr) {
    const GStr location = GStr::Format("%s:%d", part->GetModelName().c_str(), thread->GetLine());
    Append(result, "location", ZenItem(location.c_str()));
  }
}

}  // namespace

// The application's error text of the code in the request's language first,
// then the built-in catalogue; undef when neither has the code.
bool FormatMessage(ZenItem& result, const PositionalArguments& arguments) {
  const GStr code = arguments[0].GetString();
  const char letter = code.c_str()[0];
  const int number = letter == '\0' ? 0 : CodeNumber(code.c_str());
  ValuesThread* thread = CurrentValuesThread();
  RequestView* request = thread ? thread->GetRequest() : nullptr;
  GStr title, details;
  if (letter != '\0' && ErrorTexts().FindOverride(letter, number, request, title, details) && !title.IsEmpty()) {
    MakeErrorList(result, code.c_str(), kTextTableType, kTextTableLevel, title, details);
  } else if (number > 0 && FindErrorCatalogRow(letter, number) != nullptr) {
    const refptr<GErrMsg> error = new GErrMsg(letter, number);
    MakeErrorList(result, code.c_str(), error->GetType(), error->GetLevel(), error->GetRawMessage(),
                  error->GetRawDetails());
  } else {
    result.SetUndef();
  }
  return true;
}

}  // namespace errors
