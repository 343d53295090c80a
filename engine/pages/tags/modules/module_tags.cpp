#include "engine/pages/tags/modules/module_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    {"zul", MakeTag<Zul>},
    {"zgeneratenode", MakeTag<ZGenerateNode>},
    {"zhandler", MakeTag<ZHandler>},
};

}  // namespace

std::span<const TagEntry> ModuleTags() { return kTags; }
