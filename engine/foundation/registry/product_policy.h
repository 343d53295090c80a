// What makes the platform's registry store and path mapping this product's:
// where its registry files lie, the variables that move them (tests, demos),
// and the company key below which its settings and path map live.
//
// The admin file is /etc/kestro/registry.reg with the drop-ins of
// /etc/kestro/registry.d; the state file /var/lib/kestro/registry.reg.
// KESTRO_REGISTRY_CONFIG names another admin file (the drop-ins are then not
// read), KESTRO_REGISTRY_STATE another state file; both may name one file.
// Drive letters and shares map through "HKEY_LOCAL_MACHINE\SOFTWARE\Tuvik
// Software\PathMap".
//
// Every program installs the policy at the start of main, before anything
// reads the registry; tests that use the path map install it too.
#pragma once

#include "platform/registry/registry_store.h"

inline constexpr char kCompanyKeyPath[] = "SOFTWARE\\Tuvik Software";  // below HKEY_LOCAL_MACHINE
inline constexpr char kPathMapKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap";

// The registry files, with the variables' overrides applied.
platform::RegistryPaths ProductRegistryPaths();

// Gives the platform the registry files of the program's own store and the
// path map key.
void InstallProductPolicy();
