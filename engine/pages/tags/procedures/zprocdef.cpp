// zprocdef, zprocarg and zprocbody: a procedure's definition, made into a
// GProcedure of the page when the page is prepared.
#include <cstdlib>

#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/procedures/gprocedure.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/pages/tags/procedures/procedure_tags.h"

namespace {

// Any fixed value serves.
constexpr uint16_t kHasDefaultMark = 0x2D4B;

// Procedure names: digits, '_', a-z and the 1252 letters å, ä, ö.
bool IsNameCharacter(unsigned char c) {
  // Capitals are missing because Check lowers the name before testing it.
  return (c >= '0' && c <= '9') || c == '_' || (c >= 'a' && c <= 'z') || c == 0xE5 || c == 0xE4 || c == 0xF6;
}

bool IsLayoutOnly(const GStr& text) {
  for (const char c : text.view()) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  // Empty text counts as layout too.
  return true;
}

bool ApplicationWantsStrictScopes() {
  const ThreadErrorState* state = CurrentThreadErrorState();
  // atoi reads an empty or non-numeric parameter as 0, so only a number above 0 asks for strict
  // scopes.
  return state && state->request && std::atoi(state->request->GetParam("strict_varscopes").c_str()) > 0;
}

}  // namespace

// --- zprocdef ---

void ZProcDef::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kName, kFieldCount)) ZTag::SetAttribute(name, value);
}

void ZProcDef::Check() {
  if (!IsTopLevel(*this)) ThrowTagError("zprocdef must be a top level tag");
  if (Field(kName).IsEmpty()) ThrowTagError("required attribute 'name' missing");
  SetField(kName, cp1252::Lower(Field(kName).view()));
  for (const char c : Field(kName).view()) {
    // The cast matters where char is signed: 0xE5 would arrive as a negative number and match none
    // of the letters above 0x7F.
    if (!IsNameCharacter(static_cast<unsigned char>(c))) {
      ThrowTagError("name may only contain letters, numbers and underscores");
    }
  }
}

// Each later source overrides the earlier: application parameter, page option, then the tag's
// attribute. With the parameter at 1, the page option off and strict="true", the result goes true,
// false, true.
bool ZProcDef::DecideStrict() const {
  bool strict = ApplicationWantsStrictScopes();
  if (GetTree().strict_scopes != PageOption::kUnset) strict = GetTree().strict_scopes == PageOption::kOn;
  const GStr& attribute = Field(kStrict);
  if (attribute == "true") {
    strict = true;
  } else if (attribute == "false") {
    strict = false;
  } else if (!attribute.IsEmpty()) {
    ThrowTagError("Zprocdef strict-attribute must be true or false!");
  }
  return strict;
}

void ZProcDef::Prepare() {
  // An empty name means the definition has already been handed over, since Check refuses a tag
  // without one; a second Prepare then does nothing.
  if (Field(kName).IsEmpty()) return;
  const TraceScope trace("ZProcDef::Prepare");
  GPagePart::Prepare();
  const bool strict = DecideStrict();
  const refptr<GProcedure> procedure = new GProcedure(Field(kName), GetTree().GetModelName(), GetBeginLine(), strict);
  TraceLine("Creating procedure '%s'", Field(kName).c_str());
  // Marks the tag as used up. The procedure was constructed with the name above, so clearing must
  // not move before that.
  SetField(kName, GStr());

  bool has_body = false;
  // The children are taken out of the tag: the body moves into the procedure, and the others are
  // freed when the loop is done.
  for (std::unique_ptr<GPagePart>& child : TakeChildren()) {
    if (const auto* argument = dynamic_cast<const ZProcArg*>(child.get())) {
      if (has_body) ThrowTagError("Zprocarg must precede zprocbody!");
      // HasDefault travels separately from the value, so value="" gives an empty default while a
      // missing value makes the argument required.
      procedure->AddArg(argument->Field(ZProcArg::kName), argument->Field(ZProcArg::kValue),
                        argument->Field(ZProcArg::kAssert), argument->Field(ZProcArg::kMsg), argument->HasDefault());
    } else if (dynamic_cast<const ZProcBody*>(child.get())) {
      if (has_body) ThrowTagError("Only one zprocbody is allowed!");
      has_body = true;
      procedure->SetBody(std::move(child));
    } else if (dynamic_cast<const ZComment*>(child.get()) || dynamic_cast<const ZIgnore*>(child.get())) {
      TraceLine("Ignoring comment or ignore part");
    } else if (dynamic_cast<const ZTag*>(child.get())) {
      ThrowTagError("Zprocdef can only contain 'zprocarg', 'zprocbody', 'zcomment' and 'zignore' tags.");
    } else if (!IsLayoutOnly(child->GetText())) {
      ThrowTagError("Unexpected text within Zprocdef tag.");
    }
  }
  // The tag's own text (after its last child) is text inside it too.
  if (!IsLayoutOnly(GetText())) ThrowTagError("Unexpected text within Zprocdef tag.");
  procedure->InitDeclScope();
  procedure->Backup();
  // The procedure joins the page only after every check above has passed, so a faulty definition
  // registers nothing.
  GetTree().AddLocalProc(procedure.get());
}

// --- zprocarg ---

void ZProcArg::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kName, kFieldCount)) {
    ZTag::SetAttribute(name, value);
    return;
  }
  // Records that the attribute was written, which the field alone cannot show when the value is
  // empty.
  if (IsNamed(name, "value")) has_default_ = true;
}

void ZProcArg::Check() {
  // A tag without a parent fails here as well, because the cast of a null pointer gives null.
  if (!dynamic_cast<const ZProcDef*>(GetParent())) ThrowTagError("Tag can only be used directly within 'zprocdef'.");
  if (Field(kName).IsEmpty()) ThrowTagError("Required attribute 'name' missing.");
}

void ZProcArg::Write(std::ostream& out) const {
  ZTag::Write(out);
  // The flag follows the base tag's data, and Read must take it in that same order.
  out.put(has_default_ ? 'T' : 'F');
}

void ZProcArg::Read(PartReader& in) {
  ZTag::Read(in);
  has_default_ = in.Serial().ReadMarker("ZProcArg::Read") == 'T';
}

// Mixing in the mark gives value="" and no value at all different checksums, though their fields
// hold the same text.
uint16_t ZProcArg::Checksum() const { return ZTag::Checksum() ^ (has_default_ ? kHasDefaultMark : 0); }

// --- zprocbody ---

GStr ZProcBody::GetDefaultQuoting() const {
  const GStr& own = Field(kDefaultQuoting);
  // An empty or unwritten attribute means HTML quoting.
  return own.IsEmpty() ? HtmlQuoting() : own;
}
