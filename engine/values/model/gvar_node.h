// GVarNode: a named variable, the entry of hashes and of scopes' variable
// maps. The node's name is the key; its holder's own name need not equal it.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class ZenItem;

class GVarNode : public RefBase_TS {
 public:
  // Shares `name`; takes a new reference to `item` (may be null).
  GVarNode(const GStr& name, ZenItem* item);
  ~GVarNode() override;

  const GStr& GetName() const { return name_; }
  const refptr<ZenItem>& GetItem() const { return item_; }
  void SetItem(ZenItem* item);

 private:
  GStr name_;
  refptr<ZenItem> item_;
};
