// One line per tag family.
#include "engine/pages/tags/install_tags.h"

#include "engine/pages/parts/tag_factory.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/pages/tags/cache/cache_tags.h"
#include "engine/pages/tags/conditional/conditional_tags.h"
#include "engine/pages/tags/framework/tag_registry.h"
#include "engine/pages/tags/monitor/monitor_tags.h"
#include "engine/pages/tags/modules/module_tags.h"
#include "engine/pages/tags/page/page_tags.h"
#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/pages/tags/scope/scope_tags.h"
#include "engine/pages/tags/script/script_tags.h"

namespace {

constexpr TagEntry kFrameworkTags[] = {{"ztag", MakeTag<ZTag>}};

}  // namespace

void InstallTags() {
  RegisterTagFamily(kFrameworkTags);
  RegisterTagFamily(ScopeTags());
  RegisterTagFamily(ConditionalTags());
  RegisterTagFamily(BlockTags());
  RegisterTagFamily(PageTags());
  RegisterTagFamily(ScriptTags());
  RegisterTagFamily(MonitorTags());
  RegisterTagFamily(CacheTags());
  RegisterTagFamily(ModuleTags());
  InstallProcedureTags();
  InstallTagFactory(CreateRegisteredTag);
}
