/*
 * Opens a card in a reader and exchanges commands with it through pcsc-lite. Connect stores the
 * handle and the protocol the card settled on; the later calls pass that handle, and Transmit
 * picks its protocol header from the stored protocol. Disconnect resets both to 0, the mark of an
 * unconnected object.
 */
#include "platform/pcsc/smart_card_connection.h"

#include <winscard.h>

#include "platform/pcsc/smart_card_codes.h"

namespace platform {
namespace {

SCARDHANDLE Native(int64_t handle) { return static_cast<SCARDHANDLE>(handle); }

}  // namespace

uint32_t SmartCardConnection::Connect(const SmartCardContext& context, const std::string& reader, Share share) {
  // Without this the old handle would be overwritten and never disconnected. It also means that a
  // failed Connect leaves the object unconnected.
  Disconnect(Disposition::kLeave);
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  const DWORD mode = share == Share::kExclusive ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
  const LONG result = SCardConnect(static_cast<SCARDCONTEXT>(context.handle()), reader.c_str(), mode,
                                   SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
  if (result != SCARD_S_SUCCESS) return static_cast<uint32_t>(result);
  handle_ = card;
  protocol_ = static_cast<uint32_t>(protocol);
  return kSCardSuccess;
}

uint32_t SmartCardConnection::Disconnect(Disposition disposition) {
  if (handle_ == 0) return kSCardSuccess;
  const LONG result = SCardDisconnect(Native(handle_), disposition == Disposition::kEject ? SCARD_EJECT_CARD : SCARD_LEAVE_CARD);
  // Cleared whatever the result, so a failed disconnect is not tried again by the destructor.
  handle_ = 0;
  protocol_ = 0;
  return static_cast<uint32_t>(result);
}

uint32_t SmartCardConnection::BeginTransaction() { return static_cast<uint32_t>(SCardBeginTransaction(Native(handle_))); }

uint32_t SmartCardConnection::EndTransaction() {
  return static_cast<uint32_t>(SCardEndTransaction(Native(handle_), SCARD_LEAVE_CARD));
}

uint32_t SmartCardConnection::Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t capacity,
                                       size_t& received) {
  received = 0;
  // Connect offers only T=0 and T=1, so anything but T=0 is T=1 here.
  const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
  DWORD response_length = static_cast<DWORD>(capacity);
  const LONG result = SCardTransmit(Native(handle_), pci, command, static_cast<DWORD>(length), nullptr, response,
                                    &response_length);
  // On failure `received` stays 0, whatever the library left in `response_length`.
  if (result == SCARD_S_SUCCESS) received = response_length;
  return static_cast<uint32_t>(result);
}

uint32_t SmartCardConnection::GetAtr(std::string& atr) {
  atr.clear();
  BYTE bytes[MAX_ATR_SIZE];
  DWORD atr_length = sizeof bytes;
  DWORD state = 0;
  DWORD protocol = 0;
  DWORD name_length = 0;
  // The null name buffer skips the reader's name; only the ATR is kept.
  const LONG result = SCardStatus(Native(handle_), nullptr, &name_length, &state, &protocol, bytes, &atr_length);
  if (result == SCARD_S_SUCCESS) atr.assign(reinterpret_cast<const char*>(bytes), atr_length);
  return static_cast<uint32_t>(result);
}

}  // namespace platform
