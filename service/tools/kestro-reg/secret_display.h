// Registry values as kestro-reg shows them: a stored secret never appears in
// the clear.
//
// The values that hold passwords ("ProxyAuth", a section's "authentication",
// "run as", "mounts", "directory authentication", a database context's
// "database authentication", and any value named "password") are shown in
// their scrambled "&[...]" form when they are stored plain; every reader
// accepts that form, so an export stays importable. A password inside a "url" value is shown as "***".
#pragma once

#include <string_view>

#include "platform/registry/registry_tree.h"

// Whether a value of this name (compared without regard to case) holds a secret.
bool IsSecretValueName(std::string_view name);

// The value as it may be shown: unchanged, scrambled with the current key
// material, or with its URL password masked.
platform::RegValue SecretHidden(const platform::RegValue& value);

// Applies SecretHidden to every value of the tree.
void HideSecrets(platform::RegNode& tree);
