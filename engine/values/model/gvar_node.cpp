/*
 * Defines the members that take or drop a ZenItem reference here, where the type is complete.
 */
#include "engine/values/model/gvar_node.h"

#include "engine/values/model/zen_item.h"

GVarNode::GVarNode(const GStr& name, ZenItem* item) : name_(name), item_(item) {}

GVarNode::~GVarNode() = default;

void GVarNode::SetItem(ZenItem* item) { item_ = item; }

void GVarNode::SetItem(refptr<ZenItem>&& item) { item_ = std::move(item); }
