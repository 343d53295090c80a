// Translation tables as tests build and inspect them.
#pragma once

#include <sstream>
#include <string>

#include "engine/objects/translation/translation_table.h"

// The text `table` gives for `attribute` of `uid` in file "f" and
// `language`, without creating: "(none)" when there is no node, "(hidden)"
// when the node has no text to hand out.
inline std::string LookedUp(cached::GCTranslation& table, const char* uid, const char* language,
                            const char* attribute) {
  const refptr<TranslationNode> node = table.FindNode("f", uid, language, false);
  if (!node) return "(none)";
  const refptr<TranslationAttribute> text = node->FindAttribute(attribute, false);
  return text ? text->GetText().str() : "(hidden)";
}

// Registers `text` the way page tags do: a node made in `language`'s slot
// and its attribute made.
inline refptr<TranslationAttribute> Register(cached::GCTranslation& table, const char* uid, const char* language,
                                             const char* attribute, const char* text) {
  const refptr<TranslationNode> node = table.FindNode("f", uid, language, true);
  refptr<TranslationAttribute> entry = node->FindAttribute(attribute, true);
  entry->SetText(GStr(text));
  return entry;
}

inline std::string SerialForm(cached::GCTranslation& table) {
  std::ostringstream out;
  table.Write(out);
  return out.str();
}
