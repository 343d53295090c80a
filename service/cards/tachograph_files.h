// The elementary files (EFs) of a tachograph card that a download reads, and
// their order. Identifiers are the card's 16-bit file identifiers.
#pragma once

#include <cstdint>
#include <span>

// Read before DF Tachograph is selected.
constexpr uint16_t kEfIcc = 0x0002;
constexpr uint16_t kEfIc = 0x0005;
// In DF Tachograph.
constexpr uint16_t kEfApplicationIdentification = 0x0501;
constexpr uint16_t kEfIdentification = 0x0520;
constexpr uint16_t kEfCardDownload = 0x050E;  // of a driver card: the time of its last download
// The identifier that error records carry for a failed transmission.
constexpr uint16_t kTransmissionErrorId = 0xFFFF;

// The card types, the first byte of Application_Identification.
enum TachographCardType : int {
  kDriverCard = 1,
  kWorkshopCard = 2,
  kControlCard = 3,
  kCompanyCard = 4,
};

// The EFs read after Application_Identification for a card of `card_type`,
// in download order; empty for a type no download knows.
std::span<const uint16_t> EfsOfCardType(int card_type);

// Whether the card hashes and signs the EF for the download: every EF of the
// application, 0500 to 05FF.
constexpr bool IsSignedEf(uint16_t id) { return (id & 0xFF00) == 0x0500; }
