// The application's translation table: every row of the database table
// "translation" in memory, one node per file ("guid"), element ("uid") and
// language, each holding its texts by attribute name. XML trees and page
// tags ask it for the node of an element and the text of an attribute; page
// tags also register their default texts in it (the empty language).
//
// Loading: a flush reloads the table from the database when the database
// flag is set. A table read from a packaged application data file keeps the
// nodes read from it, and the rows of the database are laid over them
// (a row replaces the data file's text of its attribute). A row in a
// language whose "modified" column is set (not NULL, not 0) is left out; of
// two rows of one attribute, the later one wins. A load builds a new node
// table and puts it in place only when it succeeded: a failed load leaves
// the previous texts, and its database error goes to the validating caller.
//
// Threads: the node table is guarded by the object lock; each node guards
// its own texts. Nodes handed out stay valid when a flush drops them.
//
// The cache pages show the class as "GCTranslation".
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/translation/translation_entries.h"

namespace cached {

class GCTranslation : public CachedObject, public ::GCTranslation {
 public:
  using NodeTable = std::unordered_map<std::string, refptr<TranslationEntries>>;

  // Both tables start with this many buckets and are emptied back to it.
  static constexpr size_t kInitialBuckets = 8;
  // Texts come from the database in pieces of this size.
  static constexpr int kTextPiece = 1024;

  explicit GCTranslation(const char* name);
  // A table read from a packaged data file's record (no name or file of its
  // own, database flag clear): its nodes stay over later flushes.
  static refptr<GCTranslation> ReadNew(std::istream& in);

  // --- The seam ---
  void SetDatabase(bool on) override { database_.store(on); }
  refptr<TranslationNode> FindNode(const char* guid, const char* uid, const char* language,
                                   bool create) override;

  // --- Cached object ---
  void Flush() override;
  GStr Display(GHttpRequest& request) override;
  // The cached-object record, the node count in decimal, '{', per node its
  // key NUL and the node's form, '}'.
  void Write(std::ostream& out) override;
  void Read(std::istream& in) override;

  // Reads the database table into `nodes`: the number of texts stored.
  int LoadNodes(NodeTable& nodes);
  size_t NodeCount();

 private:
  std::atomic<bool> database_{false};
  bool keeps_data_file_nodes_ = false;
  NodeTable nodes_{kInitialBuckets};
};

}  // namespace cached
