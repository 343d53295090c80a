/*
 * Keeps translated texts in a hash table of nodes keyed by guid, uid and language, and finds,
 * reloads and serializes them. A reload in Flush and a Read both fill a separate table first and
 * touch nodes_ only once that has succeeded, so an exception on the way leaves the old texts in
 * use. Access to nodes_ goes through the object lock. Read also sets keeps_data_file_nodes_, which
 * makes later flushes merge database rows into the present nodes instead of replacing the whole
 * table.
 */
#include "engine/objects/translation/translation_table.h"

#include <istream>
#include <limits>
#include <mutex>
#include <ostream>

#include "engine/core/global/gglobal.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_request.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace cached {

namespace {

constexpr char kContext[] = "GCTranslation::Read";

// Null parts count as empty, since "%s" must not get a null pointer: guid "f", uid "u" and
// language "de" give "f/u.de". LoadNodes builds its keys in the same format; lookups would miss
// its rows if the two differed.
GStr NodeKey(const char* guid, const char* uid, const char* language) {
  return GStr::Format("%s/%s.%s", guid ? guid : "", uid ? uid : "", language ? language : "");
}

GStr RequestLanguage() {
  const ThreadErrorState* state = CurrentThreadErrorState();
  return state && state->request ? state->request->GetLanguage() : GStr();
}

void ExpectMarker(SerialReader& reader, char expected) {
  const int marker = reader.ReadMarker(kContext);
  if (marker != expected) {
    RaiseInvalidData(
        GStr::Format("GCTranslation::Read: Expected '%c' got %s", expected, ShowDataChar(marker).c_str()));
  }
}

}  // namespace

GCTranslation::GCTranslation(const char* name) : CachedObject(name, nullptr) {}

refptr<GCTranslation> GCTranslation::ReadNew(std::istream& in) {
  refptr<GCTranslation> table = new GCTranslation(nullptr);
  table->Read(in);
  return table;
}

refptr<TranslationNode> GCTranslation::FindNode(const char* guid, const char* uid, const char* language,
                                                bool create) {
  // Only a null language stands for the request's; an empty one is kept and names the default
  // texts, under a key that ends in a dot.
  const GStr requested = language ? GStr(language) : RequestLanguage();
  const GStr key = NodeKey(guid, uid, requested);
  std::lock_guard<GCriticalSection> guard(GetLock());
  const auto found = nodes_.find(key.str());
  if (found != nodes_.end()) return found->second;
  if (create) {
    refptr<TranslationEntries> made = new TranslationEntries(guid ? guid : "", uid ? uid : "", GStr());
    nodes_.emplace(key.str(), made);
    return made;
  }
  // "de-CH" falls back to "de".
  if (requested.GetLength() <= 2) return nullptr;
  // Cuts the language down to its first two characters: "f/u.de-CH" has 9 characters, and 9 - 5 +
  // 2 = 6 leaves "f/u.de".
  const std::string shorter = key.str().substr(0, key.GetLength() - requested.GetLength() + 2);
  const auto fallback = nodes_.find(shorter);
  return fallback == nodes_.end() ? nullptr : fallback->second;
}

size_t GCTranslation::NodeCount() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return nodes_.size();
}

void GCTranslation::Flush() {
  TraceScope scope("GCTranslation::Flush");
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (database_.load()) {
    TraceLine("Reloading database..");
    NodeTable loaded(kInitialBuckets);
    const int count = LoadNodes(loaded);
    TraceLine("Loaded %d translation nodes", count);
    if (keeps_data_file_nodes_) {
      for (auto& [key, node] : loaded) {
        const auto kept = nodes_.find(key);
        if (kept == nodes_.end()) {
          nodes_.emplace(key, node);
        } else {
          // The rows go into the node already in the table, so callers that hold it from FindNode
          // see the new texts.
          kept->second->Overlay(*node);
        }
      }
    } else {
      nodes_ = std::move(loaded);
    }
  } else if (!keeps_data_file_nodes_) {
    nodes_ = NodeTable(kInitialBuckets);
  }
  CachedObject::Flush();
}

GStr GCTranslation::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCTranslation data:\n";
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(nodes_.size()),
                    static_cast<int>(nodes_.bucket_count()));
  page += "--END--\n";
  return page;
}

void GCTranslation::Write(std::ostream& out) {
  CachedObject::Write(out);
  std::lock_guard<GCriticalSection> guard(GetLock());
  const std::string count = std::to_string(nodes_.size());
  out.write(count.data(), static_cast<std::streamsize>(count.size()));
  out.put('{');
  for (const auto& [key, node] : nodes_) {
    // The extra byte is the string's terminating NUL, by which Read finds the end of the key.
    out.write(key.c_str(), static_cast<std::streamsize>(key.size() + 1));
    node->Write(out);
  }
  out.put('}');
}

void GCTranslation::Read(std::istream& in) {
  CachedObject::Read(in);
  SerialReader reader(in);
  // The range lets negative numbers through so that they get their own message below.
  const int64_t count = reader.ReadInteger(kContext, "nodecount", std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  if (count < 0) RaiseInvalidData(GStr::Format("GCTranslation::Read: Negative nodecount: %d", int(count)));
  ExpectMarker(reader, '{');
  NodeTable nodes(kInitialBuckets);
  for (int64_t i = 0; i < count; ++i) {
    const GStr key = reader.ReadText('\0', kContext);
    refptr<TranslationEntries> node = new TranslationEntries();
    node->Read(in);
    // Of two records with the same key, the later replaces the earlier.
    nodes[key.str()] = node;
  }
  ExpectMarker(reader, '}');
  std::lock_guard<GCriticalSection> guard(GetLock());
  nodes_ = std::move(nodes);
  keeps_data_file_nodes_ = true;
}

}  // namespace cached
