// zassert's message is translatable like the tag's text, under the
// attribute name "msg".
#include "engine/pages/tags/blocks/block_tags.h"

namespace {

const GStr kMsgEntry("msg");

}  // namespace

int ZAssert::RegisterTranslation(const GStr& guid, GCTranslation& catalogue) {
  const int changed = ZTag::RegisterTranslation(guid, catalogue);
  if (GetUid().IsEmpty()) return changed;
  const refptr<TranslationAttribute> entry = RegisterNode(guid, catalogue, nullptr)->FindAttribute(kMsgEntry, true);
  ++entry->use_count;
  if (entry->text != Field(kMsg)) {
    entry->modified = 1;
    entry->text = Field(kMsg);
  }
  return changed;
}

void ZAssert::ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) {
  GStr text;
  if (FindTranslation(guid, language, catalogue, kMsgEntry, text)) SetField(kMsg, text);
  ZTag::ApplyTranslation(guid, language, catalogue);
}
