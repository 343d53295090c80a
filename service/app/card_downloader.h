// The tachograph card downloader of the service, made when "SCardDirectory"
// is set (service/cards/reader/card_reader.h).
#pragma once

#include <memory>

#include "platform/machine/beeper.h"
#include "service/cards/reader/card_reader.h"
#include "service/config/service_settings.h"

// The downloader of `settings`, started; null without "SCardDirectory".
// Logs "No SmartCard support detected!" (level -1) when it cannot reach the
// PC/SC resource manager (pcscd) at start; it keeps waiting for one.
// `speaker` may be null and must outlive the downloader.
std::unique_ptr<GCardReader> StartCardDownloader(const ServiceSettings& settings, platform::Beeper* speaker);
