// The view of HKEY_CLASSES_ROOT that the object model provides (its classes,
// interfaces and type libraries registered in this process), shown beneath
// the registry files as the system views are (registry_views.h): values in
// the files win over it.
//
// The object model installs one provider and says when its registrations
// change; every store then rebuilds its view at its next read.
#pragma once

#include <cstdint>

#include "platform/registry/registry_tree.h"

namespace platform {

// Fills keys below the HKEY_CLASSES_ROOT node it is given.
using ClassesRootProvider = void (*)(RegNode& classes_root);

// Installs the provider (null: none) and counts as a change.
void SetClassesRootProvider(ClassesRootProvider provider);
// The registrations changed: stores read the view again.
void ClassesRootChanged();
// Counts the changes; a store compares it with the count it merged.
uint64_t ClassesRootGeneration();
// Adds the provider's keys to a view's root (the node holding the root keys).
void AddClassesRootView(RegNode& root);

}  // namespace platform
