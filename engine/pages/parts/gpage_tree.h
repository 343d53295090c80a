// GPageTree: the tree of page parts one template file became, and what
// parsing it keeps besides the parts: the page's name (locations and labels
// show it) and physical file (parse errors name it), the line the parser
// stands on, and the count of translatable tags (those with a non-empty uid)
// with the highest uid among them.
//
// The page models own trees: they load them from a file, clone one per
// language, prepare and run it. A tree is built by one thread; once
// prepared, only read.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/text/gstr.h"
#include "engine/pages/parts/gpage_part.h"

class GPageTree {
 public:
  GPageTree(const GStr& model_name, const GStr& physical_file);
  GPageTree(const GPageTree&) = delete;
  GPageTree& operator=(const GPageTree&) = delete;
  ~GPageTree();

  const GStr& GetModelName() const { return model_name_; }
  const GStr& GetPhysicalFile() const { return physical_file_; }

  // The root part; null until one is set.
  GPagePart* GetRoot() const { return root_.get(); }
  void SetRoot(std::unique_ptr<GPagePart> root) { root_ = std::move(root); }

  // The line of the next character the parser reads (1 at the start of a
  // file); new parts start on it.
  int32_t GetCurrentLine() const { return current_line_; }
  void SetCurrentLine(int32_t line) { current_line_ = line; }

  // Counts a tag with the non-empty uid `uid` (read as an integer).
  void CountUid(int32_t uid);
  int32_t GetTranslatableCount() const { return translatable_count_; }
  int32_t GetHighestUid() const { return highest_uid_; }

 private:
  GStr model_name_;
  GStr physical_file_;
  std::unique_ptr<GPagePart> root_;
  int32_t current_line_ = 1;
  int32_t translatable_count_ = 0;
  int32_t highest_uid_ = 0;
};
