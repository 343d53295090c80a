// The line to a tachograph card: one command APDU out, its response back.
// Over PC/SC it is SCardTransmit on a connected card; the tests put a card
// model behind it. The download knows nothing else of the reader.
#pragma once

#include <cstddef>
#include <cstdint>

// The result codes of the PC/SC interface that the download tells apart.
constexpr uint32_t kCardSuccess = 0;               // SCARD_S_SUCCESS
constexpr uint32_t kCardCommError = 0x80100013;    // SCARD_F_COMM_ERROR
constexpr uint32_t kCardRemovedError = 0x80100069; // SCARD_W_REMOVED_CARD

class CardChannel {
 public:
  virtual ~CardChannel() = default;

  // Sends `command` (`length` bytes) to the card and stores its response, the
  // data followed by the two status bytes SW1 SW2, in `response` (at most
  // `capacity` bytes); `received` is the response's length. Returns
  // kCardSuccess or the PC/SC error code: kCardRemovedError when the card was
  // pulled, whatever the reader says for it. A successful response holds at
  // least the two status bytes.
  virtual uint32_t Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t capacity,
                            size_t& received) = 0;
};
