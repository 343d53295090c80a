/*
 * Keeps the maker in one atomic pointer, stored with release and loaded with acquire.
 */
#include "engine/pages/parts/page_procedures.h"

#include <atomic>

namespace {

std::atomic<PageProceduresMaker> installed{nullptr};

}  // namespace

void InstallPageProceduresMaker(PageProceduresMaker maker) { installed.store(maker, std::memory_order_release); }

refptr<PageProcedures> MakePageProcedures(const char* model_name) {
  // Loaded once, so the null test and the call use the same maker.
  const PageProceduresMaker maker = installed.load(std::memory_order_acquire);
  return maker ? maker(model_name) : nullptr;
}
