#include "engine/pages/parts/gpage_tree.h"

GPageTree::GPageTree(const GStr& model_name, const GStr& physical_file)
    : model_name_(model_name), physical_file_(physical_file) {}

GPageTree::~GPageTree() = default;

void GPageTree::CountUid(int32_t uid) {
  ++translatable_count_;
  if (uid > highest_uid_) highest_uid_ = uid;
}
