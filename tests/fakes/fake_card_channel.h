// A CardChannel to a card model (tachograph_card.h) instead of a reader: a
// card that is gone answers kCardRemovedError, and single transmissions can
// be made to fail with a PC/SC error.
//
//   TachographCard card(TachographCard::kDriver);
//   ModelCardChannel channel(card);
//   channel.FailTransmission(5, 0x80100016);  // the 5th transmission: SCARD_E_NOT_TRANSACTED
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "service/cards/card_channel.h"
#include "tests/fakes/tachograph_card.h"

class ModelCardChannel final : public CardChannel {
 public:
  explicit ModelCardChannel(TachographCard& card) : card_(card) {}

  // The `nth` transmission from now on (1: the next) fails with `error`
  // without reaching the card.
  void FailTransmission(int nth, uint32_t error) { failures_[count_ + nth] = error; }

  uint32_t Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t capacity,
                    size_t& received) override {
    received = 0;
    auto failure = failures_.find(++count_);
    if (failure != failures_.end()) return failure->second;
    const std::string answer = card_.Answer(std::string(reinterpret_cast<const char*>(command), length));
    if (answer.empty()) return kCardRemovedError;
    if (answer.size() > capacity) return kInsufficientBuffer;
    std::memcpy(response, answer.data(), answer.size());
    received = answer.size();
    return kCardSuccess;
  }

 private:
  static constexpr uint32_t kInsufficientBuffer = 0x80100008;  // SCARD_E_INSUFFICIENT_BUFFER

  TachographCard& card_;
  std::map<int, uint32_t> failures_;
  int count_ = 0;
};
