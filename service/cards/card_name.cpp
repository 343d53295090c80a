/*
 * Derives the card's name from raw EF bytes and later builds the file name from it. Taking the
 * name only overwrites it when the EF is long enough, so a shorter EF leaves the earlier name in
 * place. The name stays in the card's own code page until the file name is made, where unfit
 * characters are dropped before the conversion to UTF-8.
 */
#include "service/cards/card_name.h"

#include "engine/foundation/text/log_safe.h"
#include "platform/text/codepage.h"
#include "service/cards/tachograph_files.h"
#include "service/log/service_log.h"

namespace {

constexpr size_t kNameSourceLength = 300;  // what is looked at of an EF

// Identification: the card number, and a driver's surname and first names
// behind the code page of the surname.
constexpr size_t kCardNumberOffset = 1;
constexpr size_t kCardNumberLength = 16;
constexpr size_t kSurnameCodePageOffset = 65;
constexpr size_t kSurnameOffset = 66;
constexpr size_t kFirstNamesOffset = 102;
constexpr size_t kNameLength = 35;
constexpr uint8_t kCodePageLatin1 = 1;

// ICC: the card's extended serial number.
constexpr size_t kSerialOffset = 1;
constexpr size_t kSerialLength = 8;

// The caller checks the size first: substr throws when the offset lies beyond the end, and
// silently shortens a field that is cut off.
GStr TextField(std::string_view data, size_t offset, size_t length) {
  GStr text(data.substr(offset, length));
  return text.TrimRight(" ");
}

void TakeNameFromIcc(std::string_view icc, GStr& name) {
  // Nine bytes are the least that will do: byte 0 is skipped and bytes 1 to 8 are used.
  if (icc.size() <= kSerialOffset + kSerialLength - 1) return;
  name.Empty();
  for (size_t i = kSerialOffset; i < kSerialOffset + kSerialLength; ++i) {
    name.AppendFormat("%02X", static_cast<uint8_t>(icc[i]));
  }
}

void TakeNameFromIdentification(std::string_view identification, int card_type, GStr& name) {
  if (identification.size() <= kCardNumberOffset + kCardNumberLength - 1) return;
  const GStr card_number = TextField(identification, kCardNumberOffset, kCardNumberLength);
  name = card_number;
  log_message(kLogAction, "SCard: Found card %s", LogSafe(card_number).c_str());
  // The length is tested before byte 65 is looked at, so a short EF is never read past its end. On
  // each of these exits the name is already the card number.
  if (card_type != kDriverCard || identification.size() <= kFirstNamesOffset + kNameLength - 1 ||
      static_cast<uint8_t>(identification[kSurnameCodePageOffset]) != kCodePageLatin1) {
    return;
  }
  const GStr surname = TextField(identification, kSurnameOffset, kNameLength);
  const GStr first_names = TextField(identification, kFirstNamesOffset, kNameLength);
  log_message(kLogAction, "SCard: Found card holder %s,%s", LogSafe(surname).c_str(), LogSafe(first_names).c_str());
  // First names "AB CD" and surname "EF" give "A_EF_" and the card number. Taking one byte is
  // taking one letter, as the text has a single-byte code page.
  name = GStr::Format("%.1s_%s_%s", first_names.c_str(), surname.c_str(), card_number.c_str());
}

bool MayStandInFileName(unsigned char ch) {
  // The parameter must be unsigned: as a signed char, 0x80 and above would be negative and be
  // dropped as if below 0x20.
  if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return false;
  switch (ch) {
    case '*': case '"': case '/': case '\\': case '[': case ']': case ':': case ';': case '|': case '=':
      return false;
    default:
      return true;
  }
}

}  // namespace

void TakeCardName(uint16_t id, std::string_view data, int card_type, GStr& name) {
  data = data.substr(0, kNameSourceLength);
  if (id == kEfIcc) {
    TakeNameFromIcc(data, name);
  } else if (id == kEfIdentification) {
    TakeNameFromIdentification(data, card_type, name);
  }
}

GStr SafeCardName(const GStr& name) {
  GStr safe;
  // Unfit characters vanish without a substitute: "A/B C" becomes "AB_C".
  for (unsigned char ch : name.view()) {
    if (ch == ' ') {
      safe += '_';
    } else if (MayStandInFileName(ch)) {
      safe += static_cast<char>(ch);
    }
  }
  return safe;
}

GStr CardFileName(bool incomplete, const GDateTime& start, const GStr& card_name) {
  // Cleaning must come before the conversion, because it judges single bytes. The letter 0xC9
  // becomes C3 89 in UTF-8, and the 89 would then be dropped as a control character.
  const GStr safe_name(platform::Cp1252ToUtf8(SafeCardName(card_name).view()));
  // The time stops at the minute, so two complete downloads of one card begun in the same minute
  // get the same name.
  return GStr::Format("%sC_%s_%s.DDD", incomplete ? "ERR_" : "", start.Format("YYYYMMDD_hhmm").c_str(),
                      safe_name.c_str());
}
