/*
 * Plays the card's side of the command exchange: Answer checks a command's header, hands it to the
 * handler for its instruction and returns data with a status word. The handlers share the
 * selection state: Select sets the current EF, ReadBinary, PerformHash and UpdateBinary work on
 * it, and ComputeSignature works on the EF that PerformHash noted. A signed download therefore
 * selects the application, then an EF, then hashes and asks for the signature. Contents come from
 * a deterministic generator, so they are the same in each run.
 */
#include "tests/fakes/tachograph_card.h"

#include <algorithm>
#include <utility>

namespace {

struct EfSize {
  uint16_t id;
  size_t size;
};

// Sizes as real first-generation cards have them.
const std::vector<EfSize>& EfsOf(TachographCard::Type type) {
  static const std::vector<EfSize> driver = {
      {0x0501, 10},   {0xC100, 194},  {0xC108, 194}, {0x0520, 143}, {0x0521, 53},  {0x0502, 1728}, {0x0503, 1152},
      {0x0504, 13780}, {0x0505, 2606}, {0x0506, 1121}, {0x0507, 19}, {0x0508, 46},  {0x0522, 280},  {0x050E, 4}};
  static const std::vector<EfSize> workshop = {
      {0x0501, 11},  {0xC100, 194}, {0xC108, 194}, {0x0520, 211}, {0x0509, 2},  {0x050A, 3000}, {0x050B, 16},
      {0x0502, 660}, {0x0503, 864}, {0x0504, 429}, {0x0505, 126}, {0x0506, 61}, {0x0507, 19},   {0x0508, 46},
      {0x0522, 28}};
  static const std::vector<EfSize> control = {{0x0501, 5}, {0xC100, 194}, {0xC108, 194}, {0x0520, 211}, {0x050C, 2102}};
  static const std::vector<EfSize> company = {{0x0501, 5}, {0xC100, 194}, {0xC108, 194}, {0x0520, 139}, {0x050D, 1122}};
  switch (type) {
    case TachographCard::kDriver:
      return driver;
    case TachographCard::kWorkshop:
      return workshop;
    case TachographCard::kControl:
      return control;
    case TachographCard::kCompany:
      break;
  }
  return company;
}

// A fixed pattern of bytes that differs from EF to EF.
std::string Pattern(uint16_t id, size_t size) {
  std::string bytes(size, '\0');
  // The id seeds the generator, so an EF that two card types share starts with the same bytes on
  // both, whatever its size.
  uint32_t state = 0x9E3779B9u ^ id;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after a short cycle.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

void PutText(std::string& ef, size_t offset, size_t length, const std::string& text) {
  // An EF too short for the field stays as it is; otherwise exactly `length` bytes are replaced,
  // so the EF keeps its size. "Anna Lena" in a field of 35 gets 26 blanks, and a longer text is
  // cut.
  if (ef.size() < offset + length) return;
  std::string padded = text.substr(0, length);
  padded.resize(length, ' ');
  ef.replace(offset, length, padded);
}

int LengthOfLe(uint8_t le) { return le == 0 ? 256 : le; }

}  // namespace

TachographCard::TachographCard(Type type) {
  files_[0x0002] = Pattern(0x0002, 25);
  files_[0x0005] = Pattern(0x0005, 8);
  for (const EfSize& ef : EfsOf(type)) files_[ef.id] = Pattern(ef.id, ef.size);
  // The type and the holder are written over the pattern, so the EFs have to be filled first.
  SetCardType(type);
  switch (type) {
    case kDriver:
      SetHolder({"D000000123456701", "M\xFCller", "Anna Lena", 1});
      break;
    case kWorkshop:
      SetHolder({"W000000987654300", "Werkstatt Nord", "Hafenstrasse 1", 1});
      break;
    case kControl:
      SetHolder({"C000000555555500", "Kontrollstelle", "Autobahn 7", 1});
      break;
    case kCompany:
      SetHolder({"F000000444444400", "Spedition Sued", "Ringweg 2", 1});
      break;
  }
}

void TachographCard::SetHolder(const Holder& holder) {
  std::string& ef = files_[0x0520];
  PutText(ef, 1, 16, holder.card_number);
  // The last field ends at 102 + 35 = 137; a shorter EF gets the card number at most.
  if (ef.size() < 137) return;
  ef[65] = static_cast<char>(holder.code_page);
  PutText(ef, 66, 35, holder.surname);
  ef[101] = static_cast<char>(holder.code_page);
  PutText(ef, 102, 35, holder.first_names);
}

std::string TachographCard::SerialNumberHex() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Unsigned bytes keep the index in range: 0xA7 gives 10 and 7, hence "A7".
  for (unsigned char byte : File(0x0002).substr(1, 8)) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string TachographCard::Signature(std::string_view contents) {
  // Not a real signature: a keyed digest of the contents, 128 bytes long.
  std::string signature(128, '\0');
  uint64_t digest = 1469598103934665603ull;
  for (unsigned char byte : contents) digest = (digest ^ byte) * 1099511628211ull;
  // Stretches the 64-bit digest to 128 bytes, one more round for each. The result depends on the
  // contents alone, so SignatureOf predicts what ComputeSignature returns.
  for (char& byte : signature) {
    digest = (digest ^ 0x5A) * 1099511628211ull;
    byte = static_cast<char>(digest >> 56);
  }
  return signature;
}

std::string TachographCard::Status(uint16_t status) {
  // The braces list two characters, so the zero byte of 0x9000 is kept.
  return std::string{static_cast<char>(status >> 8), static_cast<char>(status)};
}

std::string TachographCard::Answer(std::string_view command) {
  // A card that is gone does not record the command either.
  if (!present_) return {};
  commands_.emplace_back(command);
  if (command.size() < 4) return Status(0x6700);
  const auto cla = static_cast<uint8_t>(command[0]);
  const auto ins = static_cast<uint8_t>(command[1]);
  const auto p1 = static_cast<uint8_t>(command[2]);
  const auto p2 = static_cast<uint8_t>(command[3]);
  // The hash command has class 80, so it must be matched before the class check turns it away with
  // 6E00.
  if (cla == 0x80 && ins == 0x2A && p1 == 0x90 && p2 == 0x00) return PerformHash();
  if (cla != 0x00) return Status(0x6E00);
  switch (ins) {
    case 0xA4:
      return Select(command);
    case 0xB0:
      return ReadBinary(command);
    case 0x2A:
      return p1 == 0x9E && p2 == 0x9A ? ComputeSignature() : Status(0x6A86);
    case 0xD6:
      return UpdateBinary(command);
    default:
      return Status(0x6D00);
  }
}

std::string TachographCard::Select(std::string_view command) {
  const auto p1 = static_cast<uint8_t>(command[2]);
  if (command.size() < 5 || command.size() < 5u + static_cast<uint8_t>(command[4])) return Status(0x6700);
  const std::string_view data = command.substr(5, static_cast<uint8_t>(command[4]));
  if (p1 == 0x04) {
    if (data != std::string_view("\xFFTACHO", 6) || refuse_tachograph_) return Status(0x6A82);
    in_tachograph_ = true;
    selected_.reset();
    return Status(0x9000);
  }
  if (p1 != 0x02 || data.size() != 2) return Status(0x6A86);
  const auto id = static_cast<uint16_t>(static_cast<uint8_t>(data[0]) << 8 | static_cast<uint8_t>(data[1]));
  // An EF is found only from its own level: 0520 is refused before the application is selected,
  // and 0002 afterwards, until Reset. A refused selection leaves the previous EF selected.
  if (!files_.contains(id) || InMasterFile(id) == in_tachograph_) return Status(0x6A82);
  selected_ = id;
  return Status(0x9000);
}

std::string TachographCard::ReadBinary(std::string_view command) {
  if (!selected_) return Status(0x6986);
  const auto p1 = static_cast<uint8_t>(command[2]);
  if (p1 & 0x80) return Status(0x6A86);
  const size_t offset = static_cast<size_t>(p1) << 8 | static_cast<uint8_t>(command[3]);
  const int length = command.size() >= 5 ? LengthOfLe(static_cast<uint8_t>(command[4])) : 256;
  reads_.push_back({*selected_, offset, length});
  // Only reads of the EF named in vanish_ are counted. With {0x0504, 3} the first two are
  // answered; the third is still logged in reads_, but gets the empty response.
  if (vanish_ && vanish_->first == *selected_ && ++reads_of_[*selected_] >= vanish_->second) {
    present_ = false;
    return {};
  }
  const std::string& ef = files_.at(*selected_);
  if (offset >= ef.size()) return Status(0x6B00);
  // Both the limit and the end of the EF bound a read. In an EF of 10 bytes, offset 8 with Le 00
  // asks for 256 but can get 2: the answer is those 2 bytes, 6C02 or 6700, as long_read_ says.
  const size_t can_give = std::min(max_read_, ef.size() - offset);
  if (static_cast<size_t>(length) <= can_give) return ef.substr(offset, length) + Status(0x9000);
  switch (long_read_) {
    case LongRead::kGiveWhatFits:
      return ef.substr(offset, can_give) + Status(0x9000);
    case LongRead::kHintLength:
      // Here can_give is below a length of at most 256, so it fits the low byte.
      return Status(static_cast<uint16_t>(0x6C00 | (can_give & 0xFF)));
    case LongRead::kWrongLength:
      break;
  }
  return Status(0x6700);
}

std::string TachographCard::PerformHash() {
  if (!selected_) return Status(0x6986);
  if (fail_hash_.contains(*selected_)) return Status(0x6A88);
  hashed_ = selected_;
  return Status(0x9000);
}

std::string TachographCard::ComputeSignature() {
  if (!hashed_) return Status(0x6985);
  const uint16_t id = *hashed_;
  // A hash serves one attempt, even one that fails: the next signature needs a new PerformHash, or
  // it gets 6985.
  hashed_.reset();
  if (fail_signature_.contains(id)) return Status(0x6A88);
  return Signature(files_.at(id)) + Status(0x9000);
}

std::string TachographCard::UpdateBinary(std::string_view command) {
  if (!selected_ || *selected_ != 0x050E || refuse_update_) return Status(0x6982);
  // Four header bytes, the length 4 and four data bytes make 9; the time is big-endian, so 00 01
  // 02 03 is 66051.
  if (command.size() != 9 || command[2] != 0 || command[3] != 0 || command[4] != 4) return Status(0x6700);
  files_[0x050E] = std::string(command.substr(5, 4));
  download_time_ = static_cast<uint32_t>(static_cast<uint8_t>(command[5])) << 24 |
                   static_cast<uint32_t>(static_cast<uint8_t>(command[6])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(command[7])) << 8 | static_cast<uint8_t>(command[8]);
  return Status(0x9000);
}
