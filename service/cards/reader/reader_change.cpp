/*
 * Builds a question with a time limit, whether the card is gone, on top of the status wait for a
 * single reader. CardGoneWithin calls WaitForReaderChange repeatedly and carries the known state
 * from one call to the next.
 */
#include "service/cards/reader/reader_change.h"

#include "platform/pcsc/smart_card_codes.h"
#include "platform/time/deadline.h"

ReaderChange WaitForReaderChange(const platform::SmartCardContext& context, const std::string& reader,
                                 uint32_t& known_state, uint32_t timeout_ms) {
  platform::SmartCardReaderState state{reader, known_state, 0};
  const uint32_t result = context.GetStatusChange({&state, 1}, timeout_ms);
  if (result == platform::kSCardTimeout) return ReaderChange::kTimedOut;
  if (result == platform::kSCardCancelled) return ReaderChange::kCancelled;
  if (result != platform::kSCardSuccess) return ReaderChange::kFailed;
  const uint32_t before = known_state;
  // Updated only after a successful wait; a timeout or an error leaves the caller's state as it
  // was.
  known_state = state.event_state;
  if (!(state.event_state & platform::kSCardStatePresent)) return ReaderChange::kGone;
  // The upper half of a state counts the cards that came and went.
  const bool replaced = (before & platform::kSCardStatePresent) &&
                        platform::SCardEventCount(before) != platform::SCardEventCount(state.event_state);
  // A card present at count 3 and again at count 5 was replaced. From the unaware state nothing
  // can have been replaced, so a present card gives kChanged.
  return replaced ? ReaderChange::kGone : ReaderChange::kChanged;
}

bool CardGoneWithin(const platform::SmartCardContext& context, const std::string& reader, uint32_t timeout_ms) {
  const platform::Deadline deadline(timeout_ms);
  uint32_t state = platform::kSCardStateUnaware;
  // Starting unaware with no waiting time fetches the present state, so an empty reader is found
  // at once.
  ReaderChange change = WaitForReaderChange(context, reader, state, 0);
  while (change == ReaderChange::kChanged || change == ReaderChange::kTimedOut) {
    if (deadline.HasPassed()) return false;
    change = WaitForReaderChange(context, reader, state, static_cast<uint32_t>(deadline.PollTimeoutMs()));
  }
  // A cancelled or failed wait also ends the loop and gives false: the card is not known to be
  // gone.
  return change == ReaderChange::kGone;
}
