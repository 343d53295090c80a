// The uid numbering and translation passes over a tag: the tags with a uid
// are a page's translatable elements.
#include <algorithm>
#include <cstdio>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/tags/framework/ztag.h"

namespace {

constexpr char kSource[] = "ztag";
constexpr size_t kCopyBlock = 4096;

// Works in blocks of at most 4096 bytes: with full reads, a gap of 10000 bytes goes over as 4096,
// 4096 and 1808. A count of zero copies nothing, and the copy ends early when a read gives nothing
// more.
void CopyBytes(FILE* source, FILE* target, long count) {
  char block[kCopyBlock];
  while (count > 0) {
    const size_t wanted = std::min(kCopyBlock, static_cast<size_t>(count));
    const size_t got = std::fread(block, 1, wanted, source);
    if (got == 0) return;
    std::fwrite(block, 1, got, target);
    count -= static_cast<long>(got);
  }
}

}  // namespace

// Copies the source up to the uid's place and writes the new number there, which leaves both files
// ready for the next part. Tags must therefore be visited in the order of their uid positions. The
// result is this tag plus what the base pass counts; a position below 1 means the tag itself takes
// no number.
int ZTag::NumberUids(FILE* source, FILE* target) {
  if (GetUidPosition() < 1) return GPagePart::NumberUids(source, target);
  const long count = GetUidPosition() - std::ftell(source);
  // A negative count means the source was already read past the uid's place, for example position
  // 480 with the source at 500, so the number could no longer go where it belongs.
  if (count < 0) ThrowAssertion("prepart >= 0", kSource, __LINE__);
  CopyBytes(source, target, count);
  const GStr uid = GStr::Format("%ld", static_cast<long>(GetTree().NextUid()));
  std::fputs(uid.c_str(), target);
  SetAttribute(GStr("uid"), uid);
  return 1 + GPagePart::NumberUids(source, target);
}

refptr<TranslationNode> ZTag::RegisterNode(const GStr& guid, GCTranslation& catalogue, int32_t* previous_line) const {
  refptr<TranslationNode> node = catalogue.FindNode(guid.c_str(), GetUid().c_str(), "", true);
  if (!node) ThrowAssertion("trans!=NULL", kSource, __LINE__);
  // Read before SetLine overwrites it, because the duplicate error in RegisterTranslation names
  // the earlier line.
  if (previous_line) *previous_line = node->GetLine();
  node->SetLine(GetBeginLine());
  node->SetTag(GetTagName());
  return node;
}

int ZTag::RegisterTranslation(const GStr& guid, GCTranslation& catalogue) {
  if (GetUid().IsEmpty()) return GPagePart::RegisterTranslation(guid, catalogue);
  int32_t previous_line = 0;
  const refptr<TranslationNode> node = RegisterNode(guid, catalogue, &previous_line);
  const refptr<TranslationAttribute> entry = node->FindAttribute("", true);
  if (entry->GetUseCount() != 0) {
    refptr<GErrMsg> error = new GErrMsg('C', 11);
    error->SetAttr("node", GetTagName().c_str());
    error->SetAttr("uid", GetUid().c_str());
    error->SetAttr("guid", guid.c_str());
    error->SetAttrNumber("row", GetBeginLine());
    error->SetAttrNumber("prevrow", previous_line);
    throw new GFatalExc(error.get());
  }
  entry->SetUseCount(1);
  int changed = 0;
  // Only a text that differs is stored and marked, so an unchanged tag adds 0 to the result.
  if (entry->GetText() != GetText()) {
    entry->SetModified(1);
    entry->SetText(GetText());
    changed = 1;
  }
  return GPagePart::RegisterTranslation(guid, catalogue) + changed;
}

// Writes `text` only when it returns true; ApplyTranslation relies on this to keep the tag's own
// text when there is no entry.
bool ZTag::FindTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue, const char* attribute,
                           GStr& text) const {
  if (GetUid().IsEmpty()) return false;
  const refptr<TranslationNode> node = catalogue.FindNode(guid.c_str(), GetUid().c_str(), language.c_str(), false);
  const refptr<TranslationAttribute> entry = node ? node->FindAttribute(attribute, false) : nullptr;
  if (!entry) return false;
  text = entry->GetText();
  return true;
}

void ZTag::ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) {
  GStr text;
  if (FindTranslation(guid, language, catalogue, "", text)) SetText(text);
  GPagePart::ApplyTranslation(guid, language, catalogue);
}
