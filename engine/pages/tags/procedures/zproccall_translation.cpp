// A call's argument texts are translatable: each one under its name in the
// translation node of the tag's uid.
#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/values/model/zen_item.h"

namespace {

// Offers the texts of a call's arguments for translation and puts translated texts back.
// RegisterTranslation counts a use of each argument's entry and marks it modified when its text
// differs, while ApplyTranslation replaces the argument's value; both pass over uid, which
// identifies the tag.
bool IsUid(const GStr& name) { return name == "uid"; }

}  // namespace

int ZProcCall::RegisterTranslation(const GStr& guid, GCTranslation& catalogue) {
  const int changed = ZTag::RegisterTranslation(guid, catalogue);
  // Without a uid there is no node to file the arguments under.
  if (GetUid().IsEmpty()) return changed;
  const refptr<TranslationNode> node = RegisterNode(guid, catalogue, nullptr);
  for (const refptr<GVarNode>& argument : arguments_) {
    if (IsUid(argument->GetName())) continue;
    const refptr<TranslationAttribute> entry = node->FindAttribute(argument->GetName().c_str(), true);
    entry->SetUseCount(entry->GetUseCount() + 1);
    const GStr text(argument->GetItem()->GetString());
    if (entry->GetText() != text) {
      entry->SetModified(1);
      entry->SetText(text);
    }
  }
  return changed;
}

void ZProcCall::ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) {
  for (size_t index = 0; index < arguments_.size(); ++index) {
    GVarNode& argument = *arguments_[index];
    GStr text;
    if (IsUid(argument.GetName()) || !FindTranslation(guid, language, catalogue, argument.GetName().c_str(), text)) {
      continue;
    }
    const refptr<ZenItem> translated = new ZenItem(text.c_str());
    argument.SetItem(translated.get());
    // The item is new, so the old cut no longer matches it. Names and order stay the same, which
    // keeps an existing argument plan valid.
    CutArgument(index);
  }
  ZTag::ApplyTranslation(guid, language, catalogue);
}
