// zassert's message is translatable like the tag's text, under the
// attribute name "msg".
#include "engine/pages/tags/blocks/block_tags.h"

namespace {

constexpr char kMsgEntry[] = "msg";

}  // namespace

int ZAssert::RegisterTranslation(const GStr& guid, GCTranslation& catalogue) {
  // The base registers the tag's own text first; its result is what this method returns.
  const int changed = ZTag::RegisterTranslation(guid, catalogue);
  // Without a uid the message gets no entry.
  if (GetUid().IsEmpty()) return changed;
  const refptr<TranslationAttribute> entry = RegisterNode(guid, catalogue, nullptr)->FindAttribute(kMsgEntry, true);
  entry->SetUseCount(entry->GetUseCount() + 1);
  // Registering an unchanged message again adds a use but does not mark the entry modified.
  if (entry->GetText() != Field(kMsg)) {
    entry->SetModified(1);
    entry->SetText(Field(kMsg));
  }
  return changed;
}

void ZAssert::ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) {
  GStr text;
  if (FindTranslation(guid, language, catalogue, kMsgEntry, text)) SetField(kMsg, text);
  // The base pass runs whether or not a translated message was found.
  ZTag::ApplyTranslation(guid, language, catalogue);
}
