/*
 * Builds the commands of a card download as plain bytes in a fixed array with a length, so that a
 * caller can still change one byte, such as Le, before sending again.
 */
#include "service/cards/card_apdus.h"

#include <initializer_list>

namespace {

// The list may hold at most 11 bytes, the size of the array; the selection of DF Tachograph fills
// it exactly.
CardCommand Command(std::initializer_list<uint8_t> bytes) {
  CardCommand command;
  for (uint8_t byte : bytes) command.bytes[command.length++] = byte;
  return command;
}

}  // namespace

CardCommand SelectTachographCommand() {
  return Command({0x00, 0xA4, 0x04, 0x0C, 0x06, 0xFF, 'T', 'A', 'C', 'H', 'O'});
}

CardCommand SelectEfCommand(uint16_t id) {
  return Command({0x00, 0xA4, 0x02, 0x0C, 0x02, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
}

CardCommand ReadBinaryCommand(size_t offset, uint8_t le) {
  CardCommand read = Command({0x00, 0xB0, 0x00, 0x00, le});
  SetReadOffset(read, offset);
  return read;
}

void SetReadOffset(CardCommand& read, size_t offset) {
  // High byte first: offset 300 (0x012C) becomes 01 2C.
  read.bytes[2] = static_cast<uint8_t>(offset >> 8);
  read.bytes[3] = static_cast<uint8_t>(offset);
}

CardCommand PerformHashCommand() { return Command({0x80, 0x2A, 0x90, 0x00}); }

CardCommand ComputeSignatureCommand() { return Command({0x00, 0x2A, 0x9E, 0x9A, 0x80}); }

CardCommand UpdateDownloadTimeCommand(int64_t time) {
  // Keeps the low 32 bits, the width of the card's field.
  const auto seconds = static_cast<uint32_t>(time);
  return Command({0x00, 0xD6, 0x00, 0x00, 0x04, static_cast<uint8_t>(seconds >> 24),
                  static_cast<uint8_t>(seconds >> 16), static_cast<uint8_t>(seconds >> 8),
                  static_cast<uint8_t>(seconds)});
}
