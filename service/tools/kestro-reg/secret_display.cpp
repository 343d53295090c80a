#include "service/tools/kestro-reg/secret_display.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "engine/foundation/registry/secret_scramble.h"
#include "service/log/url_mask.h"

namespace {

constexpr const char* kSecretNames[] = {"proxyauth", "authentication", "database authentication", "run as",
                                        "runas", "run_as", "mounts", "directory authentication", "password"};

bool NameIs(std::string_view name, const char* expected) {
  return name.size() == strlen(expected) && strncasecmp(name.data(), expected, name.size()) == 0;
}

// The text of a string value: a multi-string's strings joined by line feeds,
// as the engine reads it.
std::string TextOf(const platform::RegValue& value) {
  if (value.type != platform::kRegMultiSz) return value.data.c_str();
  std::string text;
  for (size_t start = 0; start < value.data.size() && value.data[start] != '\0';
       start = value.data.find('\0', start) + 1) {
    if (!text.empty()) text += '\n';
    text += value.data.c_str() + start;
  }
  return text;
}

bool IsScrambled(const std::string& text) { return text.size() >= 2 && text.compare(0, 2, "&[") == 0; }

}  // namespace

bool IsSecretValueName(std::string_view name) {
  for (const char* secret : kSecretNames) {
    if (NameIs(name, secret)) return true;
  }
  return false;
}

platform::RegValue SecretHidden(const platform::RegValue& value) {
  if (!platform::IsRegStringType(value.type)) return value;
  platform::RegValue shown = value;
  if (IsSecretValueName(value.name)) {
    const std::string text = TextOf(value);
    if (text.empty() || IsScrambled(text)) return value;
    // One string holding the scrambled text: the engine reads a multi-string
    // joined, so a single scrambled string unscrambles to the same text.
    shown.type = value.type == platform::kRegMultiSz ? platform::kRegSz : value.type;
    shown.data = std::string(ScrambleSecret(text.c_str(), nullptr).c_str()) + '\0';
  } else if (NameIs(value.name, "url") && value.type != platform::kRegMultiSz) {
    shown.data = std::string(MaskUrlPassword(GStr(value.data.c_str())).c_str()) + '\0';
  }
  return shown;
}

void HideSecrets(platform::RegNode& tree) {
  const std::vector<platform::RegValue> values = tree.values();
  for (const platform::RegValue& value : values) {
    platform::RegValue shown = SecretHidden(value);
    if (!(shown == value)) tree.SetValue(std::move(shown));
  }
  for (const auto& [folded, child] : tree.children()) HideSecrets(*child);
}
