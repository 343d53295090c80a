// What the card monitor waits on: the PnP pseudo-reader, whose state changes
// when a reader arrives or leaves, then one entry per reader, each with the
// state the monitor last saw.
#pragma once

#include <string>
#include <vector>

#include "platform/pcsc/smart_card_context.h"

class ReaderStates {
 public:
  // The pseudo-reader alone, in state 0 (nothing known yet).
  ReaderStates();

  // Entry 0 is the pseudo-reader, entries 1.. the readers.
  std::vector<platform::SmartCardReaderState>& entries() { return entries_; }
  std::vector<std::string> ReaderNames() const;
  // Takes the readers of a new listing, in its order. A reader listed before
  // keeps the state it had, whatever its new position; a new one starts in
  // state 0, so a card that is already in it counts as inserted. (Keeping
  // states position by position would hand one reader's state to another
  // when a reader before it leaves: a card already read would be read again.)
  void TakeReaders(const std::vector<std::string>& names);

 private:
  std::vector<platform::SmartCardReaderState> entries_;
};
