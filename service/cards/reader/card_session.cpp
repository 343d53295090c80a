/*
 * Takes one card through its whole session in a single blocking call, with a tune at every way
 * out. ProcessCard does the cheap checks of the directory first, then holds the card for the
 * download, and lets it go before WriteCardFile stores the output, so a slow disk does not keep
 * the card in use. Connect is the only step that repeats.
 */
#include "service/cards/reader/card_session.h"

#include "engine/foundation/time/gdatetime.h"
#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_connection.h"
#include "service/cards/card_download.h"
#include "service/cards/card_name.h"
#include "service/cards/reader/card_type_registration.h"
#include "service/cards/reader/pcsc_card_channel.h"
#include "service/cards/reader/reader_change.h"
#include "service/log/service_log.h"

namespace {

using platform::SmartCardConnection;

// While another program holds the card, tries again after each change of the
// reader or `retry_pause_ms`, whichever comes first; the loop ends when the
// service stops or the card is taken out.
bool Connect(const CardSessionParts& parts, SmartCardConnection& card, const std::string& reader,
             uint32_t reader_state) {
  for (int attempt = 0;; ++attempt) {
    // With 10 exclusive attempts and a pause of 500 ms, attempts 0 to 9 are exclusive and the
    // first shared one follows after about 5 seconds of waiting at most; changes of the reader
    // shorten that.
    const auto share = attempt < parts.exclusive_attempts ? SmartCardConnection::Share::kExclusive
                                                           : SmartCardConnection::Share::kShared;
    const uint32_t result = card.Connect(parts.context, reader, share);
    if (result == platform::kSCardSuccess) return true;
    // Only a card held by another program is worth another attempt; any other error ends the
    // session.
    if (result != platform::kSCardSharingViolation) {
      log_message(kLogAlways, "SCardConnect returned error 0x%X", result);
      return false;
    }
    if (parts.stopping.load()) return false;
    // Updates `reader_state` to what it saw, so the next wait ends only on a further change.
    const ReaderChange change = WaitForReaderChange(parts.context, reader, reader_state, parts.retry_pause_ms);
    if (change != ReaderChange::kChanged && change != ReaderChange::kTimedOut) return false;
  }
}

// Writes the card file; its tune, or the tunes of a file not written.
void WriteCardFile(const CardSessionParts& parts, const GCardDownload& download, int result, const GDateTime& start) {
  const GStr name = CardFileName(result == kCardIncomplete, start, download.CardName());
  if (!parts.directory.Write(name, download.Output())) {
    parts.tunes.Play(CardTune::kNotStarted);
    parts.tunes.Play(CardTune::kNotDownloaded);
    return;
  }
  // Only complete and incomplete results get here, as ProcessCard returns earlier for a card not
  // downloaded.
  parts.tunes.Play(result == kCardComplete ? CardTune::kComplete : CardTune::kIncomplete);
}

}  // namespace

void ProcessCard(const CardSessionParts& parts, const std::string& reader, uint32_t reader_state) {
  // Taken before the tune and the connection attempts, so their length does not shift the time in
  // the file name.
  GDateTime start;
  start.SetNow();
  parts.tunes.Play(CardTune::kInserted);
  if (!parts.directory.HasRoom()) return parts.tunes.Play(CardTune::kLowSpace);
  if (!parts.directory.Probe(start)) return parts.tunes.Play(CardTune::kNotStarted);

  SmartCardConnection card;
  if (!Connect(parts, card, reader, reader_state)) return parts.tunes.Play(CardTune::kNotStarted);
  // Keeps other programs' commands out of the download, which matters when the connection is a
  // shared one.
  if (const uint32_t result = card.BeginTransaction(); result != platform::kSCardSuccess) {
    log_message(kLogAlways, "SCardBeginTransaction returned error 0x%X", result);
    card.Disconnect(SmartCardConnection::Disposition::kLeave);
    return parts.tunes.Play(CardTune::kNotStarted);
  }

  PcscCardChannel channel(card, parts.context, reader);
  GCardDownload download(channel, parts.exclude, parts.stopping);
  // The hook holds `parts` and `card` by reference; both live until the download is over.
  download.SetTachographSelectedHook([&] {
    parts.tunes.Play(CardTune::kSelected);
    DisablePnP(card);
  });
  const int result = download.DownloadCard();
  card.EndTransaction();
  // An incomplete download ejects the card too, since its output is still written to a file.
  card.Disconnect(result == kCardNotDownloaded ? SmartCardConnection::Disposition::kLeave
                                               : SmartCardConnection::Disposition::kEject);

  if (result == kCardNotDownloaded) return parts.tunes.Play(CardTune::kNotDownloaded);
  WriteCardFile(parts, download, result, start);
}
