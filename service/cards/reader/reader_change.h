// Waiting on one reader during a card session, for the card that the session
// serves: has it been taken out?
#pragma once

#include <cstdint>
#include <string>

#include "platform/pcsc/smart_card_context.h"

enum class ReaderChange {
  kGone,       // the card was taken out, or another one is in its place
  kChanged,    // something else changed (another program let the card go)
  kTimedOut,
  kCancelled,  // the service stops
  kFailed,     // the wait itself failed; the monitor meets the error again
};

// Waits up to `timeout_ms` for `reader` to leave `known_state` (which is
// updated to the state seen). A `known_state` of 0 (unaware) returns at once
// with the reader's present state: kGone when it holds no card.
ReaderChange WaitForReaderChange(const platform::SmartCardContext& context, const std::string& reader,
                                 uint32_t& known_state, uint32_t timeout_ms);

// Whether the card in `reader` is gone, waiting at most `timeout_ms` for the
// resource manager to notice: a reader that polls its card reports a pulled
// card only at its next look, while a command to it already failed.
bool CardGoneWithin(const platform::SmartCardContext& context, const std::string& reader, uint32_t timeout_ms);
