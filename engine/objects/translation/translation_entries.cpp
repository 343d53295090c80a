/*
 * Holds the texts of one element by name and turns them into a byte stream and back. The map, line
 * and tag are guarded by the node's mutex, while guid, uid and language are not. Read replaces
 * those three without the lock, so it belongs on a node that other threads don't use yet.
 */
#include "engine/objects/translation/translation_entries.h"

#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

constexpr char kContext[] = "TranslationNode::Read";

// The added one writes the closing NUL, at which Read ends each text.
void WriteText(std::ostream& out, const GStr& text) { out.write(text.c_str(), text.GetLength() + 1); }

void ExpectMarker(SerialReader& reader, char expected) {
  const int marker = reader.ReadMarker(kContext);
  if (marker != expected) {
    RaiseInvalidData(
        GStr::Format("TranslationNode::Read: Expected '%c' got %s", expected, ShowDataChar(marker).c_str()));
  }
}

}  // namespace

// An entry marked as modified counts as absent unless create is set; with create it is returned as
// it is, mark included. A null name means the entry with the empty name.
refptr<TranslationAttribute> TranslationEntries::FindAttribute(const char* name, bool create) {
  const std::string key = name ? name : "";
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = texts_.find(key);
  if (found != texts_.end()) {
    if (!create && found->second->GetModified() != 0) return nullptr;
    return found->second;
  }
  if (!create) return nullptr;
  refptr<TranslationAttribute> made = new TranslationAttribute();
  texts_.emplace(key, made);
  return made;
}

int32_t TranslationEntries::GetLine() const {
  std::lock_guard<std::mutex> guard(lock_);
  return line_;
}

void TranslationEntries::SetLine(int32_t line) {
  std::lock_guard<std::mutex> guard(lock_);
  line_ = line;
}

GStr TranslationEntries::GetTag() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tag_;
}

void TranslationEntries::SetTag(const GStr& tag) {
  std::lock_guard<std::mutex> guard(lock_);
  tag_ = tag;
}

void TranslationEntries::Store(const GStr& name, const refptr<TranslationAttribute>& text) {
  std::lock_guard<std::mutex> guard(lock_);
  texts_[name.str()] = text;
}

void TranslationEntries::Overlay(const TranslationEntries& other) {
  // Without this test the same mutex would be locked twice, which is undefined for std::mutex.
  if (&other == this) return;
  // Takes both locks without a fixed order yet free of deadlock, so two threads may overlay two
  // nodes on each other. The entries are then shared by both nodes, not copied.
  std::scoped_lock guard(lock_, other.lock_);
  for (const auto& [name, text] : other.texts_) texts_[name] = text;
}

void TranslationEntries::Write(std::ostream& out) const {
  WriteText(out, guid_);
  WriteText(out, uid_);
  WriteText(out, language_);
  std::lock_guard<std::mutex> guard(lock_);
  // One entry "title" with the text "Home" gives 1{title NUL Home NUL}. The order of several
  // entries is the hash map's and not fixed.
  const std::string count = std::to_string(texts_.size());
  out.write(count.data(), static_cast<std::streamsize>(count.size()));
  out.put('{');
  for (const auto& [name, text] : texts_) {
    out.write(name.c_str(), static_cast<std::streamsize>(name.size() + 1));
    WriteText(out, text->GetText());
  }
  out.put('}');
}

void TranslationEntries::Read(std::istream& in) {
  SerialReader reader(in);
  guid_ = reader.ReadText('\0', kContext);
  uid_ = reader.ReadText('\0', kContext);
  language_ = reader.ReadText('\0', kContext);
  // The range lets negative numbers through, so that -1 gets the message of its own below.
  const int64_t count = reader.ReadInteger(kContext, "nodecount", std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  if (count < 0) RaiseInvalidData(GStr::Format("TranslationNode::Read: Negative nodecount: %d", int(count)));
  ExpectMarker(reader, '{');
  // Filled aside and moved in only after the closing brace, so a malformed list leaves the old
  // entries in place. A name that occurs twice keeps its last text.
  std::unordered_map<std::string, refptr<TranslationAttribute>> texts;
  for (int64_t i = 0; i < count; ++i) {
    const GStr name = reader.ReadText('\0', kContext);
    texts[name.str()] = new TranslationAttribute(reader.ReadText('\0', kContext), false);
  }
  ExpectMarker(reader, '}');
  std::lock_guard<std::mutex> guard(lock_);
  texts_ = std::move(texts);
}

std::vector<std::pair<GStr, refptr<TranslationAttribute>>> TranslationEntries::GetTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::pair<GStr, refptr<TranslationAttribute>>> texts;
  texts.reserve(texts_.size());
  // The pairs are new but point to the node's own attributes, so a change to one of them shows in
  // the node too.
  for (const auto& [name, text] : texts_) texts.emplace_back(GStr(name.c_str()), text);
  return texts;
}
