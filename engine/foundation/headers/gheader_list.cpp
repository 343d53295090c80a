#include "engine/foundation/headers/gheader_list.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Room made at the first header: a request's dozen without growing.
constexpr size_t kUsualCount = 16;

unsigned char AsciiLower(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 32) : byte;
}

}  // namespace

// The first eight bytes with bit 0x20 set in each, and the length: that
// folds the ASCII capitals onto the small letters (and some other bytes onto
// each other, which only costs a comparison), so names equal but for case
// get one value, and the few names of a list seldom share one.
uint64_t GHeaderList::NameHash(std::string_view name) noexcept {
  constexpr uint64_t kFold = 0x2020202020202020ull;
  const size_t head = name.size() < 8 ? name.size() : 8;
  uint64_t word = 0;
  if (head > 0) std::memcpy(&word, name.data(), head);  // an empty name may have no bytes at all
  // A mask of the `head` low bytes; written so that no shift reaches 64.
  const uint64_t fold = head == 8 ? kFold : kFold & ((uint64_t{1} << (8 * head)) - 1);
  return (word | fold) ^ (static_cast<uint64_t>(name.size()) * 0x9E3779B97F4A7C15ull);
}

bool GHeaderList::SameName(std::string_view x, std::string_view y) noexcept {
  if (x.size() != y.size()) return false;
  if (x == y) return true;  // names mostly come as written the first time
  for (size_t i = 0; i < x.size(); ++i) {
    if (AsciiLower(x[i]) != AsciiLower(y[i])) return false;
  }
  return true;
}

int GHeaderList::IndexOf(std::string_view name, uint64_t hash) const {
  for (size_t i = 0; i < headers_.size(); ++i) {
    if (headers_[i].hash == hash && SameName(headers_[i].header->GetName().view(), name)) return static_cast<int>(i);
  }
  return -1;
}

void GHeaderList::Parse(const char* text, int length) {
  if (!text || length <= 0) return;
  std::string_view rest(text, static_cast<size_t>(length));
  while (!rest.empty()) {
    const size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    Store(new GHeader(GStr(line.substr(0, colon)), GStr(value)));
  }
}

void GHeaderList::Set(const GStr& name, const GStr& value) { Store(new GHeader(name, value)); }

void GHeaderList::Remove(const GStr& name) {
  const uint64_t hash = NameHash(name.view());
  const int index = IndexOf(name.view(), hash);
  if (index >= 0) headers_.erase(headers_.begin() + index);
  for (const RemovedName& removed : removed_) {
    if (removed.hash == hash && SameName(removed.name.view(), name.view())) return;
  }
  removed_.push_back(RemovedName{hash, name});
}

const GStr* GHeaderList::GetValue(std::string_view name) const {
  const int index = IndexOf(name, NameHash(name));
  return index < 0 ? nullptr : &headers_[index].header->GetRawValue();
}

refptr<GHeader> GHeaderList::Find(std::string_view name) const {
  const int index = IndexOf(name, NameHash(name));
  return index < 0 ? refptr<GHeader>() : headers_[index].header;
}

bool GHeaderList::IsSet(std::string_view name) const {
  const uint64_t hash = NameHash(name);
  if (IndexOf(name, hash) >= 0) return true;
  for (const RemovedName& removed : removed_) {
    if (removed.hash == hash && SameName(removed.name.view(), name)) return true;
  }
  return false;
}

GStr GHeaderList::ToString() const {
  int length = 2;
  for (const Entry& entry : headers_) {
    length += entry.header->GetName().GetLength() + entry.header->GetRawValue().GetLength() + 4;
  }
  GStr text;
  char* at = text.GetBufferSetLength(length);
  const auto put = [&at](const GStr& part) {
    std::memcpy(at, part.c_str(), static_cast<size_t>(part.GetLength()));
    at += part.GetLength();
  };
  for (const Entry& entry : headers_) {
    put(entry.header->GetName());
    *at++ = ':';
    *at++ = ' ';
    put(entry.header->GetRawValue());
    *at++ = '\r';
    *at++ = '\n';
  }
  *at++ = '\r';
  *at = '\n';
  return text;
}

void GHeaderList::Store(GHeader* header) {
  refptr<GHeader> held(header);
  const uint64_t hash = NameHash(header->GetName().view());
  const int index = IndexOf(header->GetName().view(), hash);
  if (index >= 0) headers_.erase(headers_.begin() + index);
  if (headers_.empty()) headers_.reserve(kUsualCount);
  headers_.push_back(Entry{hash, std::move(held)});
}
