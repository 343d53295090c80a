/*
 * Turns a catalogue letter and number into the texts of a coded error. Construction stores the
 * location attribute and looks the code up, which fills the raw templates; the getters expand
 * these into message and details when first asked. A changed attribute clears the expanded flag,
 * so the next getter starts again from the raw templates, which expansion never alters.
 */
#include "engine/foundation/errors/gerrmsg.h"

#include <memory>
#include <utility>

#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/error_text_hooks.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"

const char* ErrorLevelName(int level) {
  static const char* const kNames[] = {"Ok", "Info", "Warning", "Error", "Fatal"};
  return level >= 0 && level <= 4 ? kNames[level] : "Unknown";
}

namespace {

RequestView* CurrentRequest() {
  ThreadErrorState* state = CurrentThreadErrorState();
  return state ? state->request.get() : nullptr;
}

}  // namespace

GErrMsg::GErrMsg(char letter, int number, const char* field, const char* location)
    : letter_(letter), number_(number), field_(field) {
  TraceScope trace("GErrMsg::GErrMsg", [&] { return GStr::Format("errcode=%c%03d", letter, number); });
  GStr where;
  if (location) {
    where = location;
  } else if (ThreadErrorState* state = CurrentThreadErrorState()) {
    where = state->GetLocation(false);
  }
  attributes_.Set(ErrorAttribute::Text("location", where), true);
  LookupCatalog();
}

void GErrMsg::LookupCatalog() {
  expanded_ = false;
  raw_message_ = GStr::Format("[Unknown error code %c%03d]", letter_, number_);
  const ErrorCatalogRow* row = FindErrorCatalogRow(letter_, number_);
  if (row) {
    raw_message_ = row->title;
    raw_details_ = row->details;
    // -1 means not set yet; only then does the catalogue row decide the type or level.
    if (type_ == -1) type_ = row->error_class;
    if (level_ == -1) level_ = row->level;
    catalogued_ = true;
    GStr title, details;
    // An override replaces both texts together, so empty translated details also hide the row's
    // details. Type and level stay those of the row.
    if (ErrorTexts().FindOverride(letter_, number_, CurrentRequest(), title, details)) {
      raw_message_ = title;
      raw_details_ = details;
    }
  } else {
    type_ = 2;
    level_ = 3;
  }
  message_ = raw_message_;
  details_ = raw_details_;
}

void GErrMsg::SetAttribute(ErrorAttribute attribute, bool replace) {
  if (attributes_.Set(std::move(attribute), replace)) expanded_ = false;
}

void GErrMsg::SetAttr(const char* name, const char* text, bool replace) {
  SetAttribute(ErrorAttribute::Text(name, text), replace);
}

void GErrMsg::SetAttrNumber(const char* name, int64_t number, bool replace) {
  SetAttribute(ErrorAttribute::Number(name, number), replace);
}

void GErrMsg::AddDebugInfo(const char* text) {
  if (!debug_.IsEmpty()) debug_ += "\n";
  debug_ += text;
}

// The number is padded to at least three digits: 'D' and 35 give "D035", while 1234 keeps all
// four.
GStr GErrMsg::GetCode() const { return GStr::Format("%c%03d", letter_, number_); }

GStr GErrMsg::GetMessage() {
  if (!expanded_) ExpandTexts();
  return message_;
}

GStr GErrMsg::GetDetails() {
  if (!expanded_) ExpandTexts();
  return details_;
}

GStr GErrMsg::ToString() {
  if (!expanded_) ExpandTexts();
  return GStr::Format("%s %c%03d: %s\n%s", ErrorLevelName(level_), letter_, number_, message_.c_str(),
                      details_.c_str());
}

void GErrMsg::ExpandTexts() {
  expanded_ = true;  // first, so that a failure inside cannot recurse
  // The counted reference keeps the request alive until the expansion and the error handling below
  // are done.
  refptr<RequestView> request = CurrentRequest();
  if (!request) {
    // A thread outside any request (a host's start-up thread) still names
    // what went wrong: its log line shows the attributes, not "$name".
    message_ = ExpandAttributesOnly(raw_message_, attributes_);
    details_ = ExpandAttributesOnly(raw_details_, attributes_);
    return;
  }
  try {
    // The order matters on failure: if only the details fail, the new message is kept. If the
    // message itself fails, the previous message_ stays and the details are not tried.
    message_ = ErrorTexts().Expand(*request, *this, raw_message_);
    details_ = ErrorTexts().Expand(*request, *this, raw_details_);
  } catch (GFatalExc* raised) {
    // Adopted at once, so the exception is deleted on every way out of the handler.
    std::unique_ptr<GFatalExc> nested(raised);
    refptr<GErrMsg> error = nested->GetError();
    if (error) {
      // Replaces the nested error's own location, so that it points to the text being made, such
      // as "errormessage for code D035".
      error->SetAttr("location", GStr::Format("errormessage for code %s", GetCode().c_str()), true);
      request->AddError(error);
      details_ = GStr::Format("[message formatting failed with error %s]", error->GetCode().c_str());
    }
  }
}
