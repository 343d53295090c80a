#include "engine/foundation/headers/gheader_list.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

GStr KeyOf(const GStr& name) {
  GStr key = name;
  key.MakeLower();
  return key;
}

unsigned char AsciiLower(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 32) : byte;
}

}  // namespace

// FNV-1a over the lower-case bytes.
size_t GHeaderList::NoCaseHash::operator()(const GStr& name) const noexcept {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : name.view()) hash = (hash ^ AsciiLower(c)) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

bool GHeaderList::NoCaseEqual::operator()(const GStr& a, const GStr& b) const noexcept {
  const std::string_view x = a.view();
  const std::string_view y = b.view();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (AsciiLower(x[i]) != AsciiLower(y[i])) return false;
  }
  return true;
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
  headers_.erase(name);
  removed_.insert(KeyOf(name));
}

const GStr* GHeaderList::GetValue(const GStr& name) const {
  const auto found = headers_.find(name);
  return found == headers_.end() ? nullptr : &found->second.header->GetRawValue();
}

refptr<GHeader> GHeaderList::Find(const GStr& name) const {
  const auto found = headers_.find(name);
  return found == headers_.end() ? refptr<GHeader>() : found->second.header;
}

bool GHeaderList::IsSet(const GStr& name) const {
  return headers_.count(name) > 0 || removed_.count(name) > 0;
}

GStr GHeaderList::ToString() const {
  std::vector<const Entry*> entries;
  entries.reserve(headers_.size());
  for (const auto& [key, entry] : headers_) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  GStr text;
  for (const Entry* entry : entries) {
    text += entry->header->GetName();
    text += ": ";
    text += entry->header->GetRawValue();
    text += "\r\n";
  }
  text += "\r\n";
  return text;
}

void GHeaderList::Store(GHeader* header) {
  refptr<GHeader> held(header);
  headers_[header->GetKey()] = Entry{held, next_order_++};
}
