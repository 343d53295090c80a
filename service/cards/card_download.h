// The download of one tachograph card (driver, workshop, control or company
// card) over a CardChannel, into the records of a card file (card_records.h).
//
// DownloadCard reads the EFs in the order the card's type prescribes, has the
// card hash and sign every EF of the application, adds an error record for
// every command that failed, and writes the time of the download into a
// driver card. The result says what the card session keeps of it:
//   kCardComplete       every EF read: the card file
//   kCardIncomplete     some EF, the card type or the download time failed:
//                       the card file, named "ERR_..."
//   kCardNotDownloaded  nothing usable (DF Tachograph not selectable, the
//                       card type excluded, the card pulled, the service
//                       stopping): no file at all
// A pulled card or a stopping service discards the whole download, so half a
// card never looks like a whole one.
//
// Log lines go to the service log ("SCard: ..."). One object serves one card
// session on one thread; the stop flag is the only thing another thread
// touches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/text/gstr.h"
#include "service/cards/card_apdus.h"
#include "service/cards/card_channel.h"

enum CardDownloadResult : int {
  kCardComplete = 0,
  kCardIncomplete = 1,
  kCardNotDownloaded = 2,
};

class GCardDownload {
 public:
  static constexpr size_t kResponseBufferSize = 300;
  static constexpr size_t kMaxErrorTextLength = 1023;
  // Status words as Transmit returns them.
  static constexpr uint16_t kStatusOk = 0;                    // 9000
  static constexpr uint16_t kStatusTransmissionFailed = 0xFFFF;
  static constexpr uint16_t kStatusEndOfFile = 0x6B00;        // offset beyond the EF's end
  static constexpr uint16_t kStatusWrongLength = 0x6700;
  // Repetitions of one command with a corrected Le before its status word is
  // taken as it is: enough for the whole 6700 ladder (256 down to 1) and a
  // 6Cxx on either side of it; a card that keeps asking for other lengths
  // fails the command instead of holding the card thread for ever.
  static constexpr int kMaxLengthCorrections = 12;

  // `exclude` is "SCardExclude": the digits of the card types left alone.
  // `stopping` is the service's stop flag; it must outlive the download.
  GCardDownload(CardChannel& channel, const GStr& exclude, const std::atomic<bool>& stopping);
  GCardDownload(const GCardDownload&) = delete;
  GCardDownload& operator=(const GCardDownload&) = delete;

  // What the card session does once DF Tachograph is selected (the
  // "selected" tune, the card type's registration).
  void SetTachographSelectedHook(std::function<void()> hook) { selected_hook_ = std::move(hook); }

  // Runs the download; see above for the result.
  int DownloadCard();
  // Selects, reads and records one EF and, when `is_signed`, its signature.
  // True when all of it was read and recorded; a failure has left its error
  // record (unless the card was pulled).
  bool ReadEF(uint16_t id, bool is_signed);
  // Sends a command and returns its status word, 0 for 9000 and FFFF for a
  // failed transmission (the card pulled, or a PC/SC error, which leaves an
  // error record). The response data stay in the response buffer. A command
  // of header and Le alone whose Le the card calls wrong is sent again: after
  // 6Cxx with Le xx, after 6700 with half the Le (6B00, the end of the file,
  // once Le is 1). The corrected Le stays in `apdu`.
  uint16_t Transmit(uint8_t* apdu, size_t length);
  // Appends an error record of `id` with the formatted message (at most
  // 1023 characters), unless the card was pulled.
  void AddError(uint16_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // The card file's records so far.
  const GDataBuffer& Output() const { return output_; }
  // The name for the card file, raw (card_name.h).
  const GStr& CardName() const { return card_name_; }
  // The first byte of Application_Identification; 0 before it was read.
  int CardType() const { return card_type_; }
  bool CardRemoved() const { return removed_; }

 private:
  uint16_t Transmit(CardCommand& command) { return Transmit(command.bytes.data(), command.length); }
  bool Abandoned() const { return removed_ || stopping_.load(); }
  bool Excluded(int card_type) const;
  // The EFs of the card's type, in order; the result so far and after.
  int ReadEfsOfCardType(int result);
  // Writes the time of the download into a driver card's EF Card_Download.
  int WriteDownloadTime(int result);
  // Reads the selected EF into ef_data_; false after a failure.
  bool ReadSelectedEf(uint16_t id);
  // Records the card's signature of the selected EF; false after a failure.
  bool RecordSignature(uint16_t id);

  CardChannel& channel_;
  const GStr exclude_;
  const std::atomic<bool>& stopping_;
  std::function<void()> selected_hook_;
  uint8_t response_[kResponseBufferSize] = {};
  uint16_t response_length_ = 0;  // without the status word
  int card_type_ = 0;
  std::string ef_data_;  // of the EF that ReadEF read last
  GDataBuffer output_;
  GStr card_name_;
  bool removed_ = false;
};
