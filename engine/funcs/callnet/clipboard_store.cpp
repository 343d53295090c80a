/*
 * Holds one process-wide map of formats to bytes, and hands out format numbers for names. Reads
 * and writes first check the setting, then take the lock; registering a name only takes the lock,
 * so it works with any setting.
 */
#include "engine/funcs/callnet/clipboard_store.h"

#include <cctype>
#include <map>
#include <mutex>

#include "engine/funcs/requests/current_request.h"

namespace callnet {
namespace {

struct Store {
  std::mutex lock;
  std::map<uint32_t, std::string> data;
  std::map<std::string, uint32_t> formats;  // lower-case names
  uint32_t next_format = 0xC000;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Opening the clipboard: only the in-memory store can be opened.
bool InUse() {
  GGlobal* global = requests::CurrentGlobal();
  return global && global->GetClipboardStore().CompareNoCase("memory") == 0;
}

std::string Lower(const std::string& text) {
  std::string lower = text;
  // The cast matters: tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

uint32_t RegisterClipboardFormat(const std::string& name) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  // The first new name gets 0xC000, the next 0xC001; a known name, in any case, returns its old
  // number and uses up none.
  const auto [entry, added] = store.formats.try_emplace(Lower(name), store.next_format);
  if (added) ++store.next_format;
  return entry->second;
}

std::optional<std::string> ReadClipboard(uint32_t format) {
  if (!InUse()) return std::nullopt;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  const auto found = store.data.find(format);
  if (found == store.data.end()) return std::nullopt;
  // Copying through c_str() stops at the first zero byte, so the one WriteClipboard adds is never
  // returned.
  return std::string(found->second.c_str());
}

void WriteClipboard(uint32_t format, const std::string& bytes, bool keep) {
  if (!InUse()) return;
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  if (!keep) store.data.clear();
  std::string stored = bytes;
  stored += '\0';
  store.data[format] = std::move(stored);
}

}  // namespace callnet
