// A connection to the card in one reader (SCardConnect) and the calls made on
// it: transactions, APDUs, the card's ATR, and the end of the connection.
//
// Results are PC/SC codes (smart_card_codes.h), never thrown. A connection
// is used by one thread, the one that owns its context; the context must
// outlive it. A connection still open at destruction is left (the card
// neither reset nor ejected).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pcsc/smart_card_context.h"

namespace platform {

class SmartCardConnection {
 public:
  enum class Share { kExclusive, kShared };
  // What happens to the card when the connection ends.
  enum class Disposition { kLeave, kEject };

  SmartCardConnection() = default;
  ~SmartCardConnection() { Disconnect(Disposition::kLeave); }
  SmartCardConnection(const SmartCardConnection&) = delete;
  SmartCardConnection& operator=(const SmartCardConnection&) = delete;

  // SCardConnect for T=0 or T=1, whichever the card speaks.
  // kSCardSharingViolation while another program holds the card.
  uint32_t Connect(const SmartCardContext& context, const std::string& reader, Share share);
  bool IsConnected() const { return handle_ != 0; }
  // SCardDisconnect. A reader that cannot eject powers the card down.
  uint32_t Disconnect(Disposition disposition);

  uint32_t BeginTransaction();
  // Ends the transaction leaving the card as it is.
  uint32_t EndTransaction();

  // SCardTransmit with the connection's protocol: `response` receives the
  // card's answer (data and SW1 SW2), at most `capacity` bytes, `received`
  // its length.
  uint32_t Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t capacity, size_t& received);
  // The card's answer to reset, as the reader keeps it (SCardStatus).
  uint32_t GetAtr(std::string& atr);

 private:
  int64_t handle_ = 0;
  uint32_t protocol_ = 0;
};

}  // namespace platform
