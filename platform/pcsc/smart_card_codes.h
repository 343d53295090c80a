// The PC/SC result codes and reader-state bits that callers tell apart,
// numbered as pcsc-lite (and Windows) number them. Kept apart from
// pcsc-lite's own headers, whose DWORD and LONG are `unsigned long` and
// `long` and must not meet the rest of the code.
#pragma once

#include <cstdint>

namespace platform {

// Results (SCARD_S_SUCCESS, SCARD_E_..., SCARD_W_...).
constexpr uint32_t kSCardSuccess = 0;
constexpr uint32_t kSCardCancelled = 0x80100002;
constexpr uint32_t kSCardInvalidHandle = 0x80100003;
constexpr uint32_t kSCardTimeout = 0x8010000A;
constexpr uint32_t kSCardSharingViolation = 0x8010000B;
constexpr uint32_t kSCardNoSmartCard = 0x8010000C;
constexpr uint32_t kSCardCommError = 0x80100013;
constexpr uint32_t kSCardReaderUnavailable = 0x80100017;
constexpr uint32_t kSCardNoService = 0x8010001D;
constexpr uint32_t kSCardNoReadersAvailable = 0x8010002E;
constexpr uint32_t kSCardRemovedCard = 0x80100069;

// Reader-state bits (SCARD_STATE_...). The upper 16 bits of a state count
// the reader's card events.
constexpr uint32_t kSCardStateUnaware = 0x0000;
constexpr uint32_t kSCardStateChanged = 0x0002;
constexpr uint32_t kSCardStateUnknown = 0x0004;
constexpr uint32_t kSCardStateEmpty = 0x0010;
constexpr uint32_t kSCardStatePresent = 0x0020;
constexpr uint32_t kSCardStateExclusive = 0x0080;
constexpr uint32_t kSCardStateInUse = 0x0100;
constexpr uint32_t kSCardStateMute = 0x0200;

// The card's events counted in a reader state.
constexpr uint32_t SCardEventCount(uint32_t state) { return state >> 16; }

// The pseudo-reader whose state changes when a reader arrives or leaves.
// pcsc-lite compares the name without regard to case; this is its spelling.
inline constexpr char kSCardPnPNotification[] = "\\\\?PnP?\\Notification";

}  // namespace platform
