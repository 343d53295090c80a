// One card session: from a card put into a reader to its card file.
//
// 1. The insertion tune; the start time names the file.
// 2. Less than 100 MB free in "SCardDirectory" refuses the card before it is
//    read (low-space tune); a directory where no file can be made, too
//    (probe, "session could not start" tune).
// 3. The connection: exclusive for the first attempts, shared after them, a
//    little apart while another program holds the card; the retries end at
//    once when the service stops or the card is taken out.
// 4. In one transaction the download (service/cards/card_download.h), then
//    the card is ejected (a reader that cannot eject powers it down) unless
//    nothing usable came of it.
// 5. The card file, and the tune of the result.
// Every PC/SC failure is logged at level -1 with its code in hexadecimal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/foundation/text/gstr.h"
#include "platform/pcsc/smart_card_context.h"
#include "service/cards/card_directory.h"
#include "service/cards/reader/card_tunes.h"

struct CardSessionParts {
  const platform::SmartCardContext& context;
  const CardDirectory& directory;
  const GStr& exclude;  // "SCardExclude"
  const CardTunePlayer& tunes;
  const std::atomic<bool>& stopping;
  // Connection attempts made exclusively before shared ones, and the most
  // time between two attempts.
  int exclusive_attempts = 10;
  uint32_t retry_pause_ms = 500;
};

// Runs the session for the card in `reader`, whose state the monitor last
// saw as `reader_state`.
void ProcessCard(const CardSessionParts& parts, const std::string& reader, uint32_t reader_state);
