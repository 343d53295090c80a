/*
 * Keeps the list for the status wait and rebuilds it on each new listing, matching readers by
 * name.
 */
#include "service/cards/reader/reader_states.h"

#include <algorithm>

#include "platform/pcsc/smart_card_codes.h"

ReaderStates::ReaderStates() : entries_{{platform::kSCardPnPNotification, 0, 0}} {}

std::vector<std::string> ReaderStates::ReaderNames() const {
  std::vector<std::string> names;
  for (size_t i = 1; i < entries_.size(); ++i) names.push_back(entries_[i].reader);
  return names;
}

void ReaderStates::TakeReaders(const std::vector<std::string>& names) {
  std::vector<platform::SmartCardReaderState> taken{entries_[0]};
  for (const std::string& name : names) {
    // The search starts behind the pseudo-reader, which is carried over separately as entry 0.
    auto known = std::find_if(entries_.begin() + 1, entries_.end(),
                              [&](const platform::SmartCardReaderState& entry) { return entry.reader == name; });
    taken.push_back(known != entries_.end() ? *known : platform::SmartCardReaderState{name, 0, 0});
  }
  // Replaces the whole vector, so references into entries() end here.
  entries_ = std::move(taken);
}
