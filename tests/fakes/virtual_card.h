// A tachograph card model (tachograph_card.h) in a virtual reader of pcscd
// (pcscd_daemon.h): it speaks vsmartcard's vpcd protocol over TCP, so the
// service meets it through pcsc-lite as it meets a card in a real reader.
//
//   TachographCard model(TachographCard::kDriver);
//   VirtualCard card(model);
//   card.Insert(pcscd, 35963);   // connecting is inserting
//   ...
//   card.Remove();               // closing is pulling the card out
//
// The protocol: every message, both ways, is a 2-byte big-endian length and
// its bytes. From the reader, a message of one byte is a control byte (0
// power off, 1 power on, 2 reset, 4 "send your ATR", answered with the ATR
// alone; power on and reset bring the model back to its master file), any
// other is a command APDU, answered with the model's response.
// A model that has vanished (TachographCard::VanishOnRead) closes the
// connection instead of answering: the card is pulled mid-command.
//
// The card is served on a thread of its own; the model may be looked at
// once the card is removed (or has vanished and WaitUntilGone returned).
#pragma once

#include <string>
#include <thread>

#include "tests/fakes/pcscd_daemon.h"
#include "tests/fakes/tachograph_card.h"

class VirtualCard {
 public:
  explicit VirtualCard(TachographCard& model);
  ~VirtualCard() { Remove(); }
  VirtualCard(const VirtualCard&) = delete;
  VirtualCard& operator=(const VirtualCard&) = delete;

  // The ATR of "TACHOGRAPH" cards: T=1, the name in the historical bytes.
  static std::string TachographAtr();
  const std::string& atr() const { return atr_; }

  // Inserts the card into the reader that `pcscd` keeps on `port`.
  void Insert(const PcscdDaemon& pcscd, int port);
  // Pulls the card out (nothing when it is not in).
  void Remove();
  // Waits until the card has vanished by itself (the model's doing).
  void WaitUntilGone();

 private:
  void Serve();

  TachographCard& model_;
  const std::string atr_;
  int fd_ = -1;
  std::thread server_;
};
