// Another program that holds the card in a reader of pcscd (pcscd_daemon.h)
// through a context of its own, as a second card application would.
//
//   CardHolder other;
//   other.Hold("Virtual PCD 00 00", SmartCardConnection::Share::kExclusive);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_connection.h"
#include "platform/pcsc/smart_card_context.h"

class CardHolder {
 public:
  // Waits for the card in `reader` and connects to it with `share`; a
  // failure is a test failure.
  void Hold(const std::string& reader, platform::SmartCardConnection::Share share) {
    ASSERT_EQ(context_.Establish(), platform::kSCardSuccess);
    platform::SmartCardReaderState state{reader, platform::kSCardStateUnaware, 0};
    while (!(state.event_state & platform::kSCardStatePresent)) {
      state.current_state = state.event_state;
      ASSERT_EQ(context_.GetStatusChange({&state, 1}, 20000), platform::kSCardSuccess) << "no card in " << reader;
    }
    ASSERT_EQ(connection_.Connect(context_, reader, share), platform::kSCardSuccess);
  }

 private:
  platform::SmartCardContext context_;
  platform::SmartCardConnection connection_;
};
