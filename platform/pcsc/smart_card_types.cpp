/*
 * Keeps the known smart card types in the registry tree, one subkey per type under SmartCards.
 * IntroduceCardType writes a type with its ATR, SetCardTypeProviderName adds the provider to an
 * existing type, and ListCardTypes finds the types that fit a card's ATR.
 */
#include "platform/pcsc/smart_card_types.h"

#include "platform/base/last_error.h"
#include "platform/registry/registry_tree.h"

namespace platform {
namespace {

uint32_t Fail(uint32_t code) {
  SetLastError(code);
  return code;
}

const std::vector<std::string>& SmartCardsKey() {
  static const std::vector<std::string> key = {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Cryptography",
                                               "Calais", "SmartCards"};
  return key;
}

std::vector<std::string> CardTypeKey(const std::string& name) {
  std::vector<std::string> key = SmartCardsKey();
  key.push_back(name);
  return key;
}

// Lengths must be equal; then only the bits set in the mask count. Known 3B 65 with mask FF F0
// fits a card's 3B 6A, since 65 and 6A both give 60.
bool Matches(const RegNode& type, const std::string& atr) {
  const RegValue* known = type.FindValue("ATR");
  if (known == nullptr || known->type != kRegBinary || known->data.size() != atr.size()) return false;
  const RegValue* mask = type.FindValue("ATRMask");
  // A mask of another type or length is ignored, and every bit is compared.
  const bool masked = mask != nullptr && mask->type == kRegBinary && mask->data.size() == atr.size();
  for (size_t i = 0; i < atr.size(); ++i) {
    const char bits = masked ? mask->data[i] : static_cast<char>(0xFF);
    if ((known->data[i] & bits) != (atr[i] & bits)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ListCardTypes(const std::string& atr, RegistryStore& store) {
  std::vector<std::string> names;
  // Holding the snapshot keeps the nodes that `types` points into alive during the loop.
  const std::shared_ptr<const RegNode> view = store.Snapshot();
  const RegNode* types = view->Find(SmartCardsKey());
  if (types == nullptr) return names;
  for (const auto& [folded, type] : types->children()) {
    if (Matches(*type, atr)) names.push_back(type->name());
  }
  return names;
}

uint32_t IntroduceCardType(const std::string& name, const std::string& atr, RegistryStore& store) {
  const std::vector<std::string> key = CardTypeKey(name);
  // An existing type is deleted first, so that its old mask or provider does not carry over to the
  // new ATR.
  if (store.Snapshot()->Find(key) != nullptr) {
    const uint32_t result = store.DeleteKey(key);
    if (result != kErrorSuccess) return result;
  }
  const uint32_t result = store.CreateKey(key);
  if (result != kErrorSuccess) return result;
  return store.SetValue(key, RegValue{"ATR", kRegBinary, atr});
}

uint32_t SetCardTypeProviderName(const std::string& name, uint32_t provider, const std::string& provider_name,
                                 RegistryStore& store) {
  if (provider != kSCardProviderCsp) return Fail(kErrorInvalidParameter);
  const std::vector<std::string> key = CardTypeKey(name);
  // Checked first so that a provider is recorded only for a type already introduced.
  if (store.Snapshot()->Find(key) == nullptr) return Fail(kErrorFileNotFound);
  // String values are kept with their terminating NUL.
  return store.SetValue(key, RegValue{"Crypto Provider", kRegSz, provider_name + '\0'});
}

}  // namespace platform
