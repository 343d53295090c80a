/*
 * Passes commands to the card and sorts failed ones into a pulled card or an ordinary error.
 */
#include "service/cards/reader/pcsc_card_channel.h"

#include "platform/pcsc/smart_card_codes.h"
#include "service/cards/reader/reader_change.h"

uint32_t PcscCardChannel::Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t capacity,
                                   size_t& received) {
  const uint32_t result = card_.Transmit(command, length, response, capacity, received);
  // An answer ends with two status bytes, so a shorter one counts as failed even when the call
  // succeeded.
  if (result == platform::kSCardSuccess && received >= 2) return result;
  if (result == platform::kSCardRemovedCard || result == platform::kSCardNoSmartCard) return kCardRemovedError;
  if (CardGoneWithin(context_, reader_, kRemovalNoticeMs)) {
    received = 0;
    return kCardRemovedError;
  }
  return result;
}
