/*
 * Keeps one process-wide provider function and a change counter, both atomic, so that stores can
 * tell from the counter alone when their merged view is out of date.
 */
#include "platform/registry/classes_root_view.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<ClassesRootProvider> provider{nullptr};
std::atomic<uint64_t> generation{0};

}  // namespace

void SetClassesRootProvider(ClassesRootProvider installed) {
  // Stored before the count rises, so a store that sees the new count also finds the new provider.
  provider.store(installed);
  ClassesRootChanged();
}

void ClassesRootChanged() { generation.fetch_add(1); }

uint64_t ClassesRootGeneration() { return generation.load(); }

void AddClassesRootView(RegNode& root) {
  const ClassesRootProvider fill = provider.load();
  if (!fill) return;
  RegNode& classes_root = root.Child("HKEY_CLASSES_ROOT");
  classes_root.set_present(true);
  fill(classes_root);
}

}  // namespace platform
