// A tachograph card in memory that answers command APDUs the way a real card
// does for a download: the download tests talk to it through a CardChannel
// (fake_card_channel.h), the reader tests through a virtual reader. It knows
// nothing of the service's code, so the tests check the download against an
// independent picture of the card.
//
//   TachographCard card(TachographCard::kDriver);      // synthetic contents
//   card.SetHolder({"D000000123456701", "M\xFCller", "Anna Lena"});
//   card.LimitReads(128, TachographCard::LongRead::kHintLength);  // 6C80 to Le 256
//   card.VanishOnRead(0x0504, 3);                       // pulled at the 3rd read of 0504
//   std::string response = card.Answer(command);       // data + SW1 SW2; "" once gone
//
// Files: ICC (0002) and IC (0005) in the master file; in DF Tachograph
// (selected by its name FF "TACHO") Application_Identification (0501, the
// first byte the card type), the certificates C100 and C108, Identification
// (0520, laid out as below) and the EFs of the card's type, with sizes of
// real cards and contents of a fixed pattern. EF Card_Download (050E) of a
// driver card takes the download time.
//
// Identification: byte 0 issuing state, bytes 1-16 card number, 65 code
// page, 66-100 surname, 101 code page, 102-136 first names (on a workshop
// card the workshop's name and address lie there).
//
// Status words: 6A82 file not found, 6B00 offset beyond the end, 6Cxx / 6700
// wrong length (as LimitReads says), 6986 no EF selected, 6985 signature
// without hash, 6A88 a failure set with FailHash / FailSignature, 6982 an
// update refused, 6A86 wrong P1 P2, 6E00 wrong class, 6D00 unknown command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TachographCard {
 public:
  enum Type : uint8_t { kDriver = 1, kWorkshop = 2, kControl = 3, kCompany = 4 };

  // How the card answers a READ BINARY that asks for more than it gives at
  // once (more than the limit, or past the end of the EF).
  enum class LongRead {
    kGiveWhatFits,  // the bytes it can give, 9000
    kHintLength,    // 6Cxx, xx the count it can give
    kWrongLength,   // 6700
  };

  struct Holder {
    std::string card_number;  // 16 characters at most, padded with blanks
    std::string surname;      // 35 at most
    std::string first_names;  // 35 at most
    uint8_t code_page = 1;    // of both names (1: ISO 8859-1)
  };

  struct Read {
    uint16_t ef;
    size_t offset;
    int length;  // asked for (Le, 00 counted as 256)
  };

  explicit TachographCard(Type type);

  // The response to a command APDU: data followed by SW1 SW2; empty once
  // the card is gone.
  std::string Answer(std::string_view command);
  bool Present() const { return present_; }
  // Powers the card up afresh: the master file is current, no EF selected.
  void Reset() {
    in_tachograph_ = false;
    selected_.reset();
    hashed_.reset();
  }

  // Contents.
  void SetHolder(const Holder& holder);
  void SetCardType(uint8_t type) { files_[0x0501][0] = static_cast<char>(type); }
  void SetFile(uint16_t id, std::string bytes) { files_[id] = std::move(bytes); }
  void RemoveFile(uint16_t id) { files_.erase(id); }
  const std::string& File(uint16_t id) const { return files_.at(id); }
  // The chip's serial number (ICC bytes 1 to 8) in upper-case hexadecimal.
  std::string SerialNumberHex() const;
  // The 128 bytes the card gives as the signature of the EF's contents.
  std::string SignatureOf(uint16_t id) const { return Signature(files_.at(id)); }

  // Behaviours.
  void LimitReads(size_t max_bytes, LongRead how) {
    max_read_ = max_bytes;
    long_read_ = how;
  }
  void RefuseTachograph() { refuse_tachograph_ = true; }
  void FailHash(uint16_t id) { fail_hash_.insert(id); }
  void FailSignature(uint16_t id) { fail_signature_.insert(id); }
  void RefuseDownloadTime() { refuse_update_ = true; }
  // The card is gone from the `nth` READ BINARY (1: the first) of EF `id` on.
  void VanishOnRead(uint16_t id, int nth) { vanish_ = {id, nth}; }

  // What it was asked.
  const std::vector<std::string>& Commands() const { return commands_; }
  const std::vector<Read>& Reads() const { return reads_; }
  // The time written into EF Card_Download, when one was.
  std::optional<uint32_t> DownloadTime() const { return download_time_; }

 private:
  static bool InMasterFile(uint16_t id) { return id == 0x0002 || id == 0x0005; }
  static std::string Signature(std::string_view contents);
  static std::string Status(uint16_t status);

  std::string Select(std::string_view command);
  std::string ReadBinary(std::string_view command);
  std::string PerformHash();
  std::string ComputeSignature();
  std::string UpdateBinary(std::string_view command);

  std::map<uint16_t, std::string> files_;
  bool present_ = true;
  bool in_tachograph_ = false;
  std::optional<uint16_t> selected_;
  std::optional<uint16_t> hashed_;
  size_t max_read_ = 256;
  LongRead long_read_ = LongRead::kGiveWhatFits;
  bool refuse_tachograph_ = false;
  bool refuse_update_ = false;
  std::set<uint16_t> fail_hash_;
  std::set<uint16_t> fail_signature_;
  std::optional<std::pair<uint16_t, int>> vanish_;
  std::map<uint16_t, int> reads_of_;
  std::vector<std::string> commands_;
  std::vector<Read> reads_;
  std::optional<uint32_t> download_time_;
};
