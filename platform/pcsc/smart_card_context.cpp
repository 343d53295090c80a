/*
 * Holds one pcsc-lite context in an atomic, with 0 meaning none. Establish stores it, the listing
 * and waiting calls load it, and Release swaps it out, so that Cancel can read it from another
 * thread while the owner works.
 */
#include "platform/pcsc/smart_card_context.h"

#include <winscard.h>

#include <cstring>
#include <memory>

#include "platform/pcsc/smart_card_codes.h"

namespace platform {

uint32_t SmartCardContext::Establish() {
  // Gives back an earlier context, which the store below would otherwise leak.
  Release();
  SCARDCONTEXT context = 0;
  const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
  if (result == SCARD_S_SUCCESS) handle_.store(context);
  return static_cast<uint32_t>(result);
}

void SmartCardContext::Release() {
  // The swap publishes 0 before the context is released, so a Cancel that loads afterwards does
  // nothing.
  const int64_t context = handle_.exchange(0);
  if (context != 0) SCardReleaseContext(static_cast<SCARDCONTEXT>(context));
}

uint32_t SmartCardContext::IsValid() const {
  return static_cast<uint32_t>(SCardIsValidContext(static_cast<SCARDCONTEXT>(handle_.load())));
}

uint32_t SmartCardContext::ListReaders(std::vector<std::string>& readers) const {
  readers.clear();
  char* names = nullptr;
  // Makes the library allocate the list and write its address to `names`, hence the cast of
  // `&names`.
  DWORD length = SCARD_AUTOALLOCATE;
  const SCARDCONTEXT context = static_cast<SCARDCONTEXT>(handle_.load());
  const LONG result = SCardListReaders(context, nullptr, reinterpret_cast<char*>(&names), &length);
  if (result != SCARD_S_SUCCESS) return static_cast<uint32_t>(result);
  // A list of names, each ended by NUL, the list by a second NUL.
  for (const char* name = names; name < names + length && *name != '\0'; name += strlen(name) + 1) {
    // For "A\0B\0\0", `length` 5, names are taken at offsets 0 and 2; the NUL at 4 ends the loop.
    readers.emplace_back(name);
  }
  SCardFreeMemory(context, names);
  return kSCardSuccess;
}

uint32_t SmartCardContext::GetStatusChange(std::span<SmartCardReaderState> states, uint32_t timeout_ms) const {
  auto native = std::make_unique<SCARD_READERSTATE[]>(states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    native[i] = {};
    // Borrows the caller's string, which must not change during the wait.
    native[i].szReader = states[i].reader.c_str();
    native[i].dwCurrentState = states[i].current_state;
  }
  const LONG result = SCardGetStatusChange(static_cast<SCARDCONTEXT>(handle_.load()), timeout_ms, native.get(),
                                           static_cast<DWORD>(states.size()));
  for (size_t i = 0; i < states.size(); ++i) states[i].event_state = static_cast<uint32_t>(native[i].dwEventState);
  return static_cast<uint32_t>(result);
}

void SmartCardContext::Cancel() const {
  const int64_t context = handle_.load();
  if (context != 0) SCardCancel(static_cast<SCARDCONTEXT>(context));
}

}  // namespace platform
