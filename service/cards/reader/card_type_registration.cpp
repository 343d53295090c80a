/*
 * Gives an unknown card a type of its own in two steps that depend on each other: the type is
 * introduced under a fresh name with the card's ATR, then a provider is set for that name. NewGuid
 * makes the name unique, and each failure simply returns to the session.
 */
#include "service/cards/reader/card_type_registration.h"

#include <cstring>
#include <string>

#include "engine/foundation/codecs/guid.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_types.h"
#include "platform/threads/random_number.h"
#include "service/log/service_log.h"

namespace {

constexpr const char* kDisablePnPProvider = "$DisableSCPnP$";

// A random (version 4) GUID, as CoCreateGuid makes them.
GUID NewGuid() {
  // Four draws of 32 bits fill the 128 bits of the GUID.
  const uint32_t random[4] = {platform::RandomNumber(), platform::RandomNumber(), platform::RandomNumber(),
                              platform::RandomNumber()};
  GUID guid;
  static_assert(sizeof random == sizeof guid);
  memcpy(&guid, random, sizeof guid);
  // Puts the version into the top four bits: 0xABCD becomes 0x4BCD.
  guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
  // Sets the top two bits to 10, the standard variant: 0xFF becomes 0xBF and 0x00 becomes 0x80.
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

}  // namespace

void DisablePnP(platform::SmartCardConnection& card) {
  std::string atr;
  // An ATR that cannot be read leaves nothing to register, and one known type is enough to leave
  // the card alone.
  if (card.GetAtr(atr) != platform::kSCardSuccess || !platform::ListCardTypes(atr).empty()) return;

  log_message(kLogAlways, "SCard: card has not been seen before - disabling PnP");
  const GStr guid = ClsidToString(NewGuid());
  // Drops the first and last characters of the text, its braces.
  const GStr name = GStr::Format("VelmoCard-%.*s", guid.GetLength() - 2, guid.c_str() + 1);
  if (platform::IntroduceCardType(name.str(), atr) != platform::kErrorSuccess) return;
  const uint32_t result = platform::SetCardTypeProviderName(name.str(), platform::kSCardProviderCsp, kDisablePnPProvider);
  if (result != platform::kErrorSuccess) {
    log_message(kLogAlways, "SCard: PnP could not be disabled - %s", GetErrorText(result).c_str());
    return;
  }
  log_message(kLogAlways, "SCard: PnP successfully disabled!");
}
