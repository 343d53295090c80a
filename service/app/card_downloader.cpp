/*
 * Hands the card options of the service settings to a new reader, which the caller owns.
 */
#include "service/app/card_downloader.h"

#include "service/log/service_log.h"

std::unique_ptr<GCardReader> StartCardDownloader(const ServiceSettings& settings, platform::Beeper* speaker) {
  if (!settings.has_scard_directory) return nullptr;
  CardReaderParts parts;
  parts.beeper = speaker;
  auto reader = std::make_unique<GCardReader>(
      CardReaderSettings{settings.scard_directory, settings.scard_beeps, settings.scard_exclude}, parts);
  // A missing context is only logged and the reader still returned, so null means just that no
  // directory is set.
  if (!reader->HasContext()) log_message(kLogAlways, "No SmartCard support detected!");
  return reader;
}
