/*
 * Moves values into coded errors and reads errors back as values. SetAttrItem stores a value along
 * with its text; AttributeItem makes a holder from whichever form an attribute has, and ToHash
 * relies on it to put the whole error into one named list.
 */
#include "engine/values/model/error_values.h"

#include "engine/values/model/zen_item.h"

refptr<ZenItem> AttributeItem(const ErrorAttribute& attribute) {
  switch (attribute.kind) {
    case ErrorAttribute::Kind::kNumber: return new ZenItem(static_cast<double>(attribute.number), 0);
    case ErrorAttribute::Kind::kValue:
      if (const auto* item = dynamic_cast<const ZenItem*>(attribute.value.get())) return new ZenItem(*item, false);
      // A null value, or one that is no ZenItem, leaves the switch and is given as the attribute's
      // text, just as kText is.
      break;
    case ErrorAttribute::Kind::kText: break;
  }
  return new ZenItem(attribute.text.c_str());
}

namespace {

void AddNamed(ZenItem& list, const char* name, const ZenItem& element) { list.AddToList(&element, name, true); }

}  // namespace

void SetAttrItem(GErrMsg& error, const char* name, const refptr<ZenItem>& value, bool replace) {
  ErrorAttribute attribute;
  attribute.name = name;
  attribute.kind = ErrorAttribute::Kind::kValue;
  attribute.text = value ? value->GetString() : "";
  // The value may be null; the text set above is then all that AttributeItem can give back.
  attribute.value = value.get();
  error.SetAttribute(std::move(attribute), replace);
}

refptr<ZenItem> ToHash(GErrMsg& error) {
  const GStr message = error.GetMessage();  // expands
  const GStr details = error.GetDetails();
  refptr<ZenItem> hash = new ZenItem();
  hash->SetList();
  AddNamed(*hash, "code", ZenItem(error.GetCode().c_str()));
  AddNamed(*hash, "type", ZenItem(static_cast<double>(error.GetType()), 0));
  AddNamed(*hash, "level", ZenItem(static_cast<double>(error.GetLevel()), 0));
  AddNamed(*hash, "field", ZenItem(error.GetField().c_str()));
  AddNamed(*hash, "error", ZenItem(message.c_str()));
  AddNamed(*hash, "info", ZenItem(details.c_str()));
  AddNamed(*hash, "debug", ZenItem(error.GetDebugInfo().c_str()));
  if (const ErrorAttribute* location = error.Attributes().Find("location")) {
    AddNamed(*hash, "location", *AttributeItem(*location));
  }
  ZenItem attributes;
  attributes.SetList();
  // The loop leaves nothing out, so a "location" attribute appears here as well as at the top
  // level.
  for (const ErrorAttribute& attribute : error.Attributes().All()) {
    AddNamed(attributes, attribute.name, *AttributeItem(attribute));
  }
  AddNamed(*hash, "attrs", attributes);
  return hash;
}
