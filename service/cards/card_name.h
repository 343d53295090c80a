// The name a card file carries: taken from the card's data while the download
// reads it, then made fit to stand in a file name.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"

// Takes the card name from an EF just read, looking at its first 300 bytes:
// - ICC (0002) of more than 8 bytes: bytes 1 to 8, the card's serial number,
//   as 16 upper-case hexadecimal digits;
// - Identification (0520) of more than 16 bytes: bytes 1 to 16, the card
//   number, without trailing blanks; logs "SCard: Found card %s" (level 2);
// - Identification of a driver card of more than 136 bytes whose holder's
//   surname is in code page 1 (ISO 8859-1, byte 65): "<first letter of the
//   first names>_<surname>_<card number>" (surname bytes 66 to 100, first
//   names 102 to 136, each without trailing blanks); logs "SCard: Found card
//   holder %s,%s" (level 2). Other cards hold other texts at these places
//   (a workshop card its workshop's name and address), so they keep the
//   card number.
// Other EFs, and shorter ones, leave `name` as it is.
void TakeCardName(uint16_t id, std::string_view data, int card_type, GStr& name);

// The card name without what may not stand in a file name: the asterisk,
// double quote, slash, backslash, square brackets, colon, semicolon, vertical
// bar and equals sign, and every control character (0x00-0x1F, 0x7F and the
// C1 controls 0x80-0x9F of ISO 8859-1, the code page of card texts); blanks
// become "_". Everything else, "%" among it, stays as it is: the name is never
// expanded as a date pattern.
GStr SafeCardName(const GStr& name);

// The card file's name: "C_<YYYYMMDD_hhmm of start>_<safe card name>.DDD",
// preceded by "ERR_" for an incomplete download; in UTF-8, as the file
// system takes it (card texts are ISO 8859-1).
GStr CardFileName(bool incomplete, const GDateTime& start, const GStr& card_name);
