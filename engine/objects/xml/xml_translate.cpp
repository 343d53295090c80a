// Translation of the nodes that carry a "uid": their attribute values and
// their text come from the translation table, as new values, so that the
// copies of a tree made for other languages keep theirs.
#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/values/model/gvar_node.h"

void XMLNode::Translate(const GStr& file_key, const char* language, GCTranslation& table) {
  GStr uid;
  if (GetAttributeText("uid", uid) && !uid.IsEmpty()) {
    if (refptr<TranslationNode> node = table.FindNode(file_key.c_str(), uid.c_str(), language, false)) {
      for (const refptr<GVarNode>& attribute : attributes_) {
        if (refptr<TranslationAttribute> text = node->FindAttribute(attribute->GetName().c_str(), false)) {
          refptr<ZenItem> value = new ZenItem(text->GetText().c_str());
          attribute->SetItem(value.get());
        }
      }
      if (refptr<TranslationAttribute> text = node->FindAttribute("", false)) body_ = text->GetText();
    }
  }
  for (const std::unique_ptr<XMLNode>& child : children_) child->Translate(file_key, language, table);
  RenewSanity();
}
