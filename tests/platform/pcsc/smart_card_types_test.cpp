/*
 * Checks the card types kept in the registry: introducing one under a name, finding names by a
 * card's ATR, and giving a type its provider. Each test works on its own scoped registry, empty or
 * filled from .reg text. Results are checked both through the lookup and by reading the stored
 * values directly.
 */
#include "platform/pcsc/smart_card_types.h"

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/fakes/scoped_registry.h"

namespace {

// Four bytes, ten letters and a last byte make 15.
const std::string kAtr("\x3B\x8A\x80\x01TACHOGRAPH\x47", 15);

// Reads the store directly, past the functions under test. The static snapshot keeps the returned
// value alive, but only until the next call, which replaces it. Null when the key or the value is
// missing.
const platform::RegValue* Value(const std::string& type, const std::string& name) {
  static std::shared_ptr<const platform::RegNode> view;
  view = platform::RegistryStore::Default().Snapshot();
  const platform::RegNode* key = view->Find(
      {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Cryptography", "Calais", "SmartCards", type});
  return key == nullptr ? nullptr : key->FindValue(name);
}

TEST(SmartCardTypesTest, AnIntroducedTypeIsFoundByItsAtrAndKeepsItsProviderName) {
  ScopedRegistry registry("");
  EXPECT_TRUE(platform::ListCardTypes(kAtr).empty());

  ASSERT_EQ(platform::IntroduceCardType("Tacho-1", kAtr), platform::kErrorSuccess);
  EXPECT_EQ(platform::ListCardTypes(kAtr), std::vector<std::string>{"Tacho-1"});
  // Keeps the first 14 bytes and ends in 48 where the type has 47.
  EXPECT_TRUE(platform::ListCardTypes(kAtr.substr(0, 14) + "\x48").empty()) << "one byte differs";
  EXPECT_TRUE(platform::ListCardTypes(kAtr.substr(0, 14)).empty()) << "shorter";

  ASSERT_EQ(platform::SetCardTypeProviderName("Tacho-1", platform::kSCardProviderCsp, "$DisableSCPnP$"),
            platform::kErrorSuccess);
  const platform::RegValue* provider = Value("Tacho-1", "Crypto Provider");
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->type, platform::kRegSz);
  // 14 characters and the closing zero, which a registry string stores as well, give 15 bytes.
  EXPECT_EQ(provider->data, std::string("$DisableSCPnP$", 15));
  const platform::RegValue* atr = Value("Tacho-1", "ATR");
  ASSERT_NE(atr, nullptr);
  EXPECT_EQ(atr->type, platform::kRegBinary);
  EXPECT_EQ(atr->data, kAtr);
}

TEST(SmartCardTypesTest, AMaskLeavesTheBitsItClearsOutOfTheComparison) {
  // The mask ff,00,ff takes the second byte out: 3B 22 01 and 3B 7F 01 both become 3B 00 01, which
  // is the first type's ATR. The second type has no mask, so each of its bytes counts.
  ScopedRegistry registry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Any second byte]\n"
      "\"ATR\"=hex:3b,00,01\n\"ATRMask\"=hex:ff,00,ff\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Exact]\n"
      "\"ATR\"=hex:3b,7f,01\n");
  EXPECT_EQ(platform::ListCardTypes(std::string("\x3B\x7F\x01", 3)),
            (std::vector<std::string>{"Any second byte", "Exact"}));
  EXPECT_EQ(platform::ListCardTypes(std::string("\x3B\x22\x01", 3)), std::vector<std::string>{"Any second byte"});
  // The mask keeps the third byte, and 02 is not 01.
  EXPECT_TRUE(platform::ListCardTypes(std::string("\x3B\x22\x02", 3)).empty());
}

TEST(SmartCardTypesTest, IntroducingANameAgainReplacesTheType) {
  ScopedRegistry registry("");
  ASSERT_EQ(platform::IntroduceCardType("Tacho-1", "old"), platform::kErrorSuccess);
  ASSERT_EQ(platform::SetCardTypeProviderName("Tacho-1", platform::kSCardProviderCsp, "x"), platform::kErrorSuccess);
  ASSERT_EQ(platform::IntroduceCardType("Tacho-1", kAtr), platform::kErrorSuccess);
  // The new ATR takes the place of the old one, so the old one no longer finds the type.
  EXPECT_TRUE(platform::ListCardTypes("old").empty());
  // The provider set before is gone too: nothing of the earlier type carries over.
  EXPECT_EQ(Value("Tacho-1", "Crypto Provider"), nullptr);
}

TEST(SmartCardTypesTest, AProviderNeedsAKnownKindAndAnIntroducedType) {
  ScopedRegistry registry("");
  // Setting a provider does not create the type; it has to be introduced first.
  EXPECT_EQ(platform::SetCardTypeProviderName("Unknown", platform::kSCardProviderCsp, "x"),
            platform::kErrorFileNotFound);
  ASSERT_EQ(platform::IntroduceCardType("Tacho-1", kAtr), platform::kErrorSuccess);
  // The type exists here, so it is the kind, 1, that is refused.
  EXPECT_EQ(platform::SetCardTypeProviderName("Tacho-1", 1, "x"), platform::kErrorInvalidParameter);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

}  // namespace
