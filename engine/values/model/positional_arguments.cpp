/*
 * Builds the list form of a call's arguments on demand: a caller's own list comes first, then the
 * one made earlier, else a new one kept in list_.
 */
#include "engine/values/model/positional_arguments.h"

#include "engine/values/model/zen_list.h"

ZenItem& PositionalArguments::AsList() const {
  if (given_list_) return *given_list_;
  if (list_) return *list_;
  refptr<ZenItem> list = new ZenItem();
  list->SetList();
  ZenList& elements = *list->GetList();
  for (int i = 0; i < count_; ++i) elements.Append(holders_[i]->GetValue(), holders_[i]->GetName());
  list->SetSource(start_, end_, 0);
  list_ = std::move(list);
  return *list_;
}
