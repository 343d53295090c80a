// One line per tag family.
#include "engine/pages/tags/install_tags.h"

#include "engine/pages/parts/tag_factory.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/pages/tags/cache/cache_tags.h"
#include "engine/pages/tags/conditional/conditional_tags.h"
#include "engine/pages/tags/monitor/monitor_tags.h"
#include "engine/pages/tags/modules/module_tags.h"
#include "engine/pages/tags/page/page_tags.h"
#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/pages/tags/scope/scope_tags.h"
#include "engine/pages/tags/script/script_tags.h"

namespace {

// The base class of the tags can be used as a tag itself, so its one-line table stands here
// instead of coming from a family function.
constexpr TagEntry kFrameworkTags[] = {
    DescribedTag<ZTag>("ztag", "Generates its body as it stands: a tag that only groups, or carries the attributes every tag has.", ""),
};

}  // namespace

std::span<const std::span<const TagEntry>> TagFamilies() {
  // Static because the returned span only points at this array, which must outlive the call. The
  // order of the entries is the order of registration.
  static const std::span<const TagEntry> families[] = {
      kFrameworkTags, ScopeTags(),   ConditionalTags(), BlockTags(),  PageTags(),
      ScriptTags(),   MonitorTags(), CacheTags(),       ModuleTags(), ProcedureTags(),
  };
  return families;
}

void InstallTags() {
  for (const std::span<const TagEntry> family : TagFamilies()) RegisterTagFamily(family);
  InstallProcedureHooks();
  // The factory goes in last, when the tables it creates tags from and the procedure hooks are
  // already in place.
  InstallTagFactory(CreateRegisteredTag);
}
