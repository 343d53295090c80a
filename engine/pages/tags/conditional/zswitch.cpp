// zswitch and its cases: the first case whose condition holds is generated
// and ends the walk; the switch's own text is written only when none did.
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/part_profile.h"
#include "engine/pages/tags/conditional/conditional_tags.h"

void ZCase::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "condition")) {
    SetField(kCond, value);
  } else if (!SetFieldByName(name, value, kCond, kCond + 1)) {
    ZTag::SetAttribute(name, value);
  }
}

void ZCase::Check() {
  if (!GetParent()) ThrowTagError("Tag has no parent");
  if (!dynamic_cast<ZSwitch*>(GetParent())) {
    ThrowTagError(GStr::Format("parent is of type '%s' when it should be a 'zswitch' tag",
                               GetParent()->GetTagName().c_str()));
  }
}

void ZLang::SetAttribute(const GStr& name, const GStr&) {
  // Each call extends the condition: attributes en and de give "request::language == ('en') ||
  // request::language == ('de')". Without attributes the condition stays empty, and the case
  // matches always.
  GStr cond = Field(kCond);
  if (!cond.IsEmpty()) cond += " || ";
  cond += "request::language == ('" + name + "')";
  SetField(kCond, cond);
}

void ZSwitch::GenerateOutput(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  PagePartView* const saved_part = thread ? thread->GetPagePart() : nullptr;
  const int32_t saved_line = thread ? thread->GetLine() : -1;
  PartProfile profile(thread);
  bool matched = false;
  for (const std::unique_ptr<GPagePart>& child : GetChildren()) {
    if (!request.IsActive()) break;
    // The cast also finds a ZLang, which derives from ZCase.
    if (auto* option = dynamic_cast<ZCase*>(child.get())) {
      // A case's errors, of its condition or its body, go on at once.
      try {
        // The condition runs before GenerateChild, so the thread is pointed at the case first;
        // otherwise it would still show an earlier part and line during the evaluation.
        if (thread) thread->SetPagePart(option, option->GetBeginLine());
        if (!option->Matches(request)) continue;
        GenerateChild(*option, request, profile);
      } catch (...) {
        profile.Close();
        throw;
      }
      matched = true;
      // Children after the matching case are skipped, also those that are no cases.
      break;
    }
    try {
      GenerateChild(*child, request, profile);
    } catch (GFatalExc* raised) {
      profile.Close();
      // When OfferError returns true, the walk goes on with the next child; otherwise the same
      // exception leaves the switch.
      if (!OfferError(raised, request)) throw;
    }
  }
  profile.Close();
  if (!matched) GenerateOwnText(request);
  if (thread) thread->SetPagePart(saved_part, saved_line);
}
