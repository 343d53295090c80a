// The registration of a card's type while it is read: a card whose ATR no
// known card type matches gets a type of its own, "VelmoCard-<new GUID>",
// whose provider is "$DisableSCPnP$", the name that keeps Windows' smart-card
// Plug and Play from looking for a driver for it. On this system the types
// live in the registry store where Windows keeps them
// (platform/pcsc/smart_card_types.h), so the record of the cards seen is the
// same. Failures are logged and never stop the download.
#pragma once

#include "platform/pcsc/smart_card_connection.h"

// Registers the type of the card in `card` unless one is known; logs
// "SCard: card has not been seen before - disabling PnP", then
// "SCard: PnP successfully disabled!" or "SCard: PnP could not be disabled - %s"
// (level -1).
void DisablePnP(platform::SmartCardConnection& card);
