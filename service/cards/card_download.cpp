/*
 * Talks to the card one command at a time and gathers the answers as records in output_. Each
 * command goes through Transmit, which leaves the answer in response_ only until the next command,
 * so a caller must use it before sending again. Reading, hashing and signing act on the EF
 * selected last, which fixes their order. A failing EF leaves an error record and the download
 * moves on to the next, while a pulled card or a stop request is looked for between the steps and
 * ends it.
 */
#include "service/cards/card_download.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/time/clock.h"
#include "service/cards/card_name.h"
#include "service/cards/card_records.h"
#include "service/cards/tachograph_files.h"
#include "service/log/service_log.h"

GCardDownload::GCardDownload(CardChannel& channel, const GStr& exclude, const std::atomic<bool>& stopping)
    : channel_(channel), exclude_(exclude), stopping_(stopping) {}

int GCardDownload::DownloadCard() {
  // The chip's own files lie outside the application; a card without them is
  // still a tachograph card, so their failures do not count.
  ReadEF(kEfIcc, false);
  if (!Abandoned()) ReadEF(kEfIc, false);
  if (Abandoned()) return kCardNotDownloaded;

  log_message(kLogAlways, "SCard: selecting DF Tachograph");
  CardCommand select = SelectTachographCommand();
  const uint16_t status = Transmit(select);
  if (status != kStatusOk) {
    log_message(kLogAlways, "SCard: cannot select DF Tachograph on card (status=0x%04X) - ignoring card", status);
    return kCardNotDownloaded;
  }
  if (selected_hook_) selected_hook_();

  // A failure here does not end the download: the remaining EFs are still tried and the result
  // stays incomplete.
  int result = kCardComplete;
  if (!ReadEF(kEfApplicationIdentification, true)) {
    log_message(kLogAlways, "SCard: download of EF Application Identification failed");
    result = kCardIncomplete;
  }
  if (Abandoned()) return kCardNotDownloaded;
  // ReadEF empties ef_data_ at its start but keeps what it read when only the hash or the
  // signature fails, so the type is still known in that case. Without data the type is 0.
  card_type_ = ef_data_.empty() ? 0 : static_cast<uint8_t>(ef_data_[0]);
  if (Excluded(card_type_)) {
    log_message(kLogAction, "SCard: ignoring equipment_type %d", card_type_);
    return kCardNotDownloaded;
  }

  result = ReadEfsOfCardType(result);
  if (Abandoned()) return kCardNotDownloaded;
  // Also done after an incomplete download. The step can turn a complete result into an incomplete
  // one, never the reverse.
  if (card_type_ == kDriverCard) result = WriteDownloadTime(result);
  // Asked once more because the card may have been pulled during the update, which by itself would
  // only count as incomplete.
  return Abandoned() ? kCardNotDownloaded : result;
}

bool GCardDownload::Excluded(int card_type) const {
  // The range keeps the type to one digit, since 10 would turn into ':'. An exclude text of "13"
  // leaves out types 1 and 3, not a type 13.
  return card_type >= 0 && card_type <= 9 && exclude_.Find(static_cast<char>('0' + card_type)) != -1;
}

int GCardDownload::ReadEfsOfCardType(int result) {
  const std::span<const uint16_t> efs = EfsOfCardType(card_type_);
  // The records gathered so far are kept, so the card still yields a file, marked as incomplete.
  if (efs.empty()) {
    log_message(kLogAlways, "SCard: Card type %d is not supported!", card_type_);
    AddError(kEfApplicationIdentification, "Card type %d is not supported!", card_type_);
    return kCardIncomplete;
  }
  for (uint16_t id : efs) {
    if (!ReadEF(id, IsSignedEf(id))) {
      log_message(kLogAlways, "SCard: Card download failed!");
      result = kCardIncomplete;
    }
    if (Abandoned()) break;
  }
  return result;
}

int GCardDownload::WriteDownloadTime(int result) {
  CardCommand select = SelectEfCommand(kEfCardDownload);
  uint16_t status = Transmit(select);
  if (status != kStatusOk) {
    log_message(kLogAlways, "SCard: Unable to select EF Card_Download (status=0x%04X)", status);
    AddError(kEfCardDownload, "Unable to select EF Card_Download (status=0x%04X)", status);
    // The time is never written into whichever EF is still selected.
    return kCardIncomplete;
  }
  CardCommand update = UpdateDownloadTimeCommand(platform::Now());
  status = Transmit(update);
  if (status != kStatusOk) {
    log_message(kLogAlways, "SCard: Unable to update EF Card_Download (status=0x%04X)", status);
    AddError(kEfCardDownload, "Unable to update EF Card_Download (status=0x%04X)", status);
    return kCardIncomplete;
  }
  return result;
}

bool GCardDownload::ReadEF(uint16_t id, bool is_signed) {
  ef_data_.clear();
  CardCommand select = SelectEfCommand(id);
  const uint16_t status = Transmit(select);
  if (status != kStatusOk) {
    log_message(kLogAlways, "SCard: Selecting EF %04X gave status 0x%04X", id, status);
    AddError(id, "Selecting EF %04X gave status 0x%04X", id, status);
    return false;
  }
  log_message(kLogTrace, "SCard: Selected file %04X", id);
  if (!ReadSelectedEf(id)) return false;
  log_message(kLogTrace, "SCard: read %d bytes", static_cast<int>(ef_data_.size()));
  // Needs card_type_, which is 0 until Application Identification has been read. The serial number
  // from the ICC, read first, serves as the name until an Identification replaces it.
  TakeCardName(id, ef_data_, card_type_, card_name_);
  // Stored before the signature is asked for, so an EF whose signing fails keeps its data,
  // followed by an error record.
  AppendCardRecord(output_, id, kCardRecordData, ef_data_.data(), ef_data_.size());
  return !is_signed || RecordSignature(id);
}

bool GCardDownload::ReadSelectedEf(uint16_t id) {
  CardCommand read = ReadBinaryCommand(0, 0);
  // `read` keeps an Le that Transmit has corrected, so later blocks start with that length. For an
  // EF of 300 bytes, the first read brings 256; at offset 256 a card may answer 6C2C, and the
  // repeated read brings the last 44. A stop request leaves the loop with true, and DownloadCard
  // then discards the partial data.
  for (size_t offset = 0; !stopping_.load(); offset += response_length_) {
    // This also bounds the record: the last offset, 32767, plus at most 298 bytes of data is
    // 33065, well below the 65535 that a record can hold.
    if (offset > kMaxReadOffset) {
      // A card that keeps sending data would otherwise be read for ever.
      log_message(kLogAlways, "SCard: EF %04X is longer than %d bytes", id, static_cast<int>(kMaxReadOffset));
      AddError(id, "EF %04X is longer than %d bytes", id, static_cast<int>(kMaxReadOffset));
      return false;
    }
    SetReadOffset(read, offset);
    const uint16_t status = Transmit(read);
    log_message(kLogTrace, "SCard: Read %d of %d bytes from pos %d gave status 0x%04X", response_length_,
                LengthOfLe(read.bytes[kLeIndex]), static_cast<int>(offset), status);
    // At offset 0 this means an empty EF, which counts as read and gets a data record of length 0.
    if (status == kStatusEndOfFile) break;
    if (status != kStatusOk) {
      log_message(kLogAlways, "SCard: download of EF %04X gave status 0x%04X", id, status);
      AddError(id, "Download of EF %04X gave status 0x%04X", id, status);
      return false;
    }
    // Without data the offset would not advance, and the same read would repeat endlessly.
    if (response_length_ == 0) break;
    ef_data_.append(reinterpret_cast<const char*>(response_), response_length_);
  }
  return true;
}

bool GCardDownload::RecordSignature(uint16_t id) {
  // The hash must come directly before the signature, which the card computes over it. The EF is
  // still selected from the reading.
  CardCommand hash = PerformHashCommand();
  uint16_t status = Transmit(hash);
  if (status != kStatusOk) {
    log_message(kLogAlways, "SCard: Hashing of EF %04X failed with error 0x%04X", id, status);
    AddError(id, "Hashing of EF %04X failed with error 0x%04X", id, status);
    return false;
  }
  CardCommand sign = ComputeSignatureCommand();
  status = Transmit(sign);
  if (status != kStatusOk) {
    log_message(kLogAlways, "SCard: Signature download of EF %04X failed with error 0x%04X", id, status);
    AddError(id, "Signature download of EF %04X failed with error 0x%04X", id, status);
    return false;
  }
  AppendCardRecord(output_, id, kCardRecordSignature, response_, response_length_);
  return true;
}

uint16_t GCardDownload::Transmit(uint8_t* apdu, size_t length) {
  for (int corrections = 0;; ++corrections) {
    size_t received = 0;
    uint32_t error = channel_.Transmit(apdu, length, response_, sizeof response_, received);
    // Fewer than two bytes hold no status word, and the subtraction below would wrap around; more
    // than the buffer holds would be read past its end.
    if (error == kCardSuccess && (received < 2 || received > sizeof response_)) error = kCardCommError;
    // Cleared before the error returns, so no caller takes the length of an earlier answer for
    // this one.
    response_length_ = 0;
    if (error == kCardRemovedError) {
      log_message(kLogAlways, "SCard removed - reading aborted!");
      removed_ = true;
      return kStatusTransmissionFailed;
    }
    if (error != kCardSuccess) {
      log_message(kLogAlways, "SCardTransmit returned error 0x%X", error);
      AddError(kTransmissionErrorId, "SCardTransmit returned error 0x%X", error);
      return kStatusTransmissionFailed;
    }
    response_length_ = static_cast<uint16_t>(received - 2);
    const uint16_t status = static_cast<uint16_t>(response_[received - 2] << 8 | response_[received - 1]);
    if (status == 0x9000) return kStatusOk;
    // Only a command that ends in Le can be sent again with another one.
    if (length != kHeaderAndLeLength || corrections == kMaxLengthCorrections) return status;
    uint8_t& le = apdu[kLeIndex];
    // The low byte is the length the card wants: 6C2C sets Le to 44, and 6C00 sets it to 0, which
    // asks for 256.
    if ((status & 0xFF00) == 0x6C00) {
      le = static_cast<uint8_t>(status);
    } else if (status == kStatusWrongLength) {
      // Halving from 256 reaches 1 after eight steps. If even one byte is too long, nothing is
      // left at this offset, so the caller is told that the file has ended.
      if (le == 1) return kStatusEndOfFile;
      le = static_cast<uint8_t>(LengthOfLe(le) / 2);
    } else {
      return status;
    }
    log_message(kLogTrace, "SCard: read returned 0x%04X, retrying with length %d", status, LengthOfLe(le));
  }
}

void GCardDownload::AddError(uint16_t id, const char* format, ...) {
  // The download of a pulled card is discarded, so a record would serve nothing.
  if (removed_) return;
  char text[kMaxErrorTextLength + 1];
  va_list args;
  va_start(args, format);
  // Cuts a longer message to the buffer and always ends it with a zero, so strlen gives at most
  // 1023.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  AppendCardRecord(output_, id, kCardRecordError, text, strlen(text));
}
