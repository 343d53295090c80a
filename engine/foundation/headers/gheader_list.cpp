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

}  // namespace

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
  GStr key = KeyOf(name);
  headers_.erase(key);
  removed_.insert(std::move(key));
}

const GStr* GHeaderList::GetValue(const GStr& name) const {
  const auto found = headers_.find(KeyOf(name));
  return found == headers_.end() ? nullptr : &found->second.header->GetRawValue();
}

refptr<GHeader> GHeaderList::Find(const GStr& name) const {
  const auto found = headers_.find(KeyOf(name));
  return found == headers_.end() ? refptr<GHeader>() : found->second.header;
}

bool GHeaderList::IsSet(const GStr& name) const {
  const GStr key = KeyOf(name);
  return headers_.count(key) > 0 || removed_.count(key) > 0;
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
