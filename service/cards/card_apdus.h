// The command APDUs of a tachograph card download, as the card expects them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct CardCommand {
  std::array<uint8_t, 11> bytes{};
  size_t length = 0;
};

// The index of Le in a command of header and Le alone (a READ BINARY, the
// signature): the one byte a wrong-length answer lets the download correct.
constexpr size_t kLeIndex = 4;
constexpr size_t kHeaderAndLeLength = 5;

// The length that an Le byte asks for: 00 means 256.
constexpr int LengthOfLe(uint8_t le) { return le == 0 ? 256 : le; }

// The highest offset a READ BINARY can name: a set top bit of P1 would make
// it a short file identifier instead.
constexpr size_t kMaxReadOffset = 0x7FFF;

// 00 A4 04 0C 06 FF 54 41 43 48 4F: select DF Tachograph by its name.
CardCommand SelectTachographCommand();
// 00 A4 02 0C 02 hi lo: select an EF of the current DF.
CardCommand SelectEfCommand(uint16_t id);
// 00 B0 hi lo Le: read the selected EF from `offset` (at most kMaxReadOffset).
CardCommand ReadBinaryCommand(size_t offset, uint8_t le);
// Sets the offset of a READ BINARY made by ReadBinaryCommand, keeping its Le.
void SetReadOffset(CardCommand& read, size_t offset);
// 80 2A 90 00: perform hash of file (the selected EF).
CardCommand PerformHashCommand();
// 00 2A 9E 9A 80: compute digital signature of the hash.
CardCommand ComputeSignatureCommand();
// 00 D6 00 00 04 t t t t: update binary of EF Card_Download with a time
// (seconds since 1970, big-endian, in 32 bits as the card keeps it).
CardCommand UpdateDownloadTimeCommand(int64_t time);
