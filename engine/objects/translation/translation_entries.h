// TranslationEntries: one element's texts in one language, as the
// translation table keeps them (the seam's TranslationNode filled).
//
// Page tags add entries while other threads read the node, so the map is
// guarded by the node's own mutex; a text handed out is counted and stays
// valid when the node drops or replaces it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/text/gstr.h"

class TranslationEntries : public TranslationNode {
 public:
  TranslationEntries() = default;
  TranslationEntries(const GStr& guid, const GStr& uid, const GStr& language)
      : guid_(guid), uid_(uid), language_(language) {}

  refptr<TranslationAttribute> FindAttribute(const char* name, bool create) override;
  int32_t GetLine() const override;
  void SetLine(int32_t line) override;
  GStr GetTag() const override;
  void SetTag(const GStr& tag) override;

  // A copy of the texts by name, marked ones included.
  std::vector<std::pair<GStr, refptr<TranslationAttribute>>> GetTexts() const;
  // Stores `text` under `name`, in place of an entry of that name.
  void Store(const GStr& name, const refptr<TranslationAttribute>& text);
  // The entries laid over this node's (a table row replaces a data file's).
  void Overlay(const TranslationEntries& other);

  // The serial form: guid NUL, uid NUL, language NUL, the entry count in
  // decimal, '{', per entry its name NUL and its text NUL, '}'. Line, tag,
  // use counts and marks are not stored. Read replaces everything and raises
  // C005 on a malformed form; the entries it makes are unmarked.
  void Write(std::ostream& out) const;
  void Read(std::istream& in);

 private:
  GStr guid_;
  GStr uid_;
  GStr language_;
  mutable std::mutex lock_;
  int32_t line_ = 0;
  GStr tag_;
  std::unordered_map<std::string, refptr<TranslationAttribute>> texts_;
};
