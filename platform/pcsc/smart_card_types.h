// The smart-card types the system knows, which pcsc-lite does not keep:
// what SCardListCards, SCardIntroduceCardType and
// SCardSetCardTypeProviderName do on Windows, over the registry store, in
// the key where Windows keeps them:
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography\Calais\SmartCards\<name>
//     "ATR"              REG_BINARY  the card's answer to reset
//     "ATRMask"          REG_BINARY  the bits of "ATR" that count (absent: all)
//     "Crypto Provider"  REG_SZ      the name given for the CSP provider
//
// Results are Win32 codes of the registry store (0 success).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"

namespace platform {

// SCARD_PROVIDER_CSP: the provider kind whose name SetCardTypeProviderName takes.
constexpr uint32_t kSCardProviderCsp = 2;

// The names of the card types whose ATR, under its mask, is `atr`.
std::vector<std::string> ListCardTypes(const std::string& atr, RegistryStore& store = RegistryStore::Default());
// Registers the card type `name` for exactly `atr` (no mask), replacing a
// type of that name.
uint32_t IntroduceCardType(const std::string& name, const std::string& atr,
                           RegistryStore& store = RegistryStore::Default());
// Names the provider of kind `provider` (only kSCardProviderCsp is known;
// others are ERROR_INVALID_PARAMETER) for an introduced card type
// (ERROR_FILE_NOT_FOUND for another).
uint32_t SetCardTypeProviderName(const std::string& name, uint32_t provider, const std::string& provider_name,
                                 RegistryStore& store = RegistryStore::Default());

}  // namespace platform
