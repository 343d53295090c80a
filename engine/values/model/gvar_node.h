// GVarNode: a named variable, the entry of hashes and of scopes' variable
// maps. The node's name is the key; its holder's own name need not equal it.
#pragma once

#include "common/recycled_blocks.h"
#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class ZenItem;

class GVarNode : public RefBase_TS {
 public:
  // Nodes are made and freed by the thousand per request: their blocks are
  // recycled per thread (common/recycled_blocks.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes) noexcept;

  // Shares `name`; takes a new reference to `item` (may be null).
  GVarNode(const GStr& name, ZenItem* item);
  ~GVarNode() override;

  const GStr& GetName() const { return name_; }
  const refptr<ZenItem>& GetItem() const { return item_; }
  void SetItem(ZenItem* item);
  // Takes over the reference `item` holds.
  void SetItem(refptr<ZenItem>&& item);
  // Hands the holder's reference to the caller; the node has none afterwards.
  refptr<ZenItem> TakeItem() { return std::move(item_); }

 private:
  GStr name_;
  refptr<ZenItem> item_;
};

inline void* GVarNode::operator new(size_t bytes) { return RecycledBlocks<sizeof(GVarNode)>::Take(bytes); }
inline void GVarNode::operator delete(void* block, size_t bytes) noexcept {
  RecycledBlocks<sizeof(GVarNode)>::Give(block, bytes);
}
