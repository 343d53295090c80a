// The clipboard of the process: a server has no desktop clipboard, so the
// clipboard functions use this store, and only where the instance's setting
// "clipboard" is "memory" (it is shared by every request of every user).
// With any other setting every opening fails: reads find nothing and writes
// do nothing.
//
// The store maps a format to its bytes, which end in a zero byte as the
// system's clipboard data does. Format 1 is plain text; names are registered
// as formats from 0xC000 up, without regard to case. One lock guards it all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace callnet {

constexpr uint32_t kClipboardText = 1;

// The format registered under `name` (registered now when new).
uint32_t RegisterClipboardFormat(const std::string& name);

// The bytes of `format` up to their first zero byte; none when the store is
// not in use or holds no data of that format.
std::optional<std::string> ReadClipboard(uint32_t format);

// Stores `bytes` and a zero byte under `format`; without `keep` the store is
// emptied first. Nothing when the store is not in use.
void WriteClipboard(uint32_t format, const std::string& bytes, bool keep);

}  // namespace callnet
