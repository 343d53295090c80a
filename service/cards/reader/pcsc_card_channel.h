// The download's line to a card in a PC/SC reader: SCardTransmit on the
// session's connection.
//
// A pulled card must end the download as pulled (kCardRemovedError), never
// as a run of failed commands: a half-read card would otherwise be written
// as an "ERR_" file. Readers differ in how they tell it. Most answer
// SCARD_W_REMOVED_CARD (or SCARD_E_NO_SMARTCARD); a reader that only polls
// its card fails the command (or gives an empty answer) and reports the
// card gone at its next look. So after any failed transmission the channel
// asks the resource manager, waiting up to kRemovalNoticeMs for it to notice,
// whether the card is still there.
#pragma once

#include <string>

#include "platform/pcsc/smart_card_connection.h"
#include "platform/pcsc/smart_card_context.h"
#include "service/cards/card_channel.h"

class PcscCardChannel final : public CardChannel {
 public:
  // Longer than pcscd's look at a polled reader (400 ms).
  static constexpr uint32_t kRemovalNoticeMs = 1000;

  // All three must outlive the channel; `context` is the one of `card`.
  PcscCardChannel(platform::SmartCardConnection& card, const platform::SmartCardContext& context,
                  const std::string& reader)
      : card_(card), context_(context), reader_(reader) {}

  uint32_t Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t capacity,
                    size_t& received) override;

 private:
  platform::SmartCardConnection& card_;
  const platform::SmartCardContext& context_;
  const std::string& reader_;
};
