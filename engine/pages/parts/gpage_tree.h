// GPageTree: the tree of page parts one template file became, and what
// parsing it keeps besides the parts: the page's name (locations and labels
// show it) and physical file (parse errors name it), the line the parser
// stands on, and the count of translatable tags (those with a non-empty uid)
// with the highest uid among them.
//
// The page models own trees: they load them from a file (the master), clone
// one per language, translate and prepare it, and run it for requests. A
// tree is built by one thread; once prepared, only read (the imports, which
// the import tags register while the tree is prepared, have their own lock).
// Models hold trees by shared pointer, so that a request finishes on the tree
// it started with when the model replaces it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/page_procedures.h"

class GHttpRequest;

// A page option the page tag sets: unset, or on or off.
enum class PageOption : int16_t { kUnset = 0, kOn = 1, kOff = -1 };

class GPageTree {
 public:
  GPageTree(const GStr& model_name, const GStr& physical_file);
  GPageTree(const GPageTree&) = delete;
  GPageTree& operator=(const GPageTree&) = delete;
  ~GPageTree();

  // A new, unprepared tree of the same page: its lines, its count of
  // translatable tags, its four options and a clone of the root. W001
  // "_localprocs==NULL" for a tree already prepared.
  std::unique_ptr<GPageTree> Clone() const;
  // Records the language and replaces the translatable texts of the tags
  // with those of `catalogue` (null: none) for the page `guid`; nothing for
  // a tree without translatable tags.
  void Translate(const GStr& language, const GStr& guid, GCTranslation* catalogue);
  // Once: makes the page's procedure holder (page_procedures.h) and
  // prepares the root, then
  // backs the tree up for the self-check. An error leaves the tree
  // unprepared and propagates.
  void Prepare();
  bool IsPrepared() const { return prepared_; }
  // The pre-pass ("Preprocessing"), then, while the request is active, the
  // output ("Generating output"), with the response's entity tags switched
  // on first when the tree's ETags option is set and the page is not
  // `included`; the self-check of the whole tree afterwards, also when an
  // error passes.
  void Run(GHttpRequest& request, bool included);

  // Enters `file` under `prefix`; the same file again changes nothing;
  // another file under an entered prefix raises W008 (prefix, file,
  // prevfile; compared without case).
  void RegisterImportFile(const GStr& file, const GStr& prefix);
  // The imports, by prefix.
  std::map<GStr, GStr> GetImports() const;
  // The file imported under `prefix`; false when no import entered it.
  bool FindImport(const GStr& prefix, GStr& file) const;
  // The page's procedures for the empty prefix; null for any other (an
  // imported file's procedures are its own page's: FindImport, then that
  // page's tree) and before Prepare.
  refptr<PageProcedures> FindProcClass(const GStr& prefix) const;
  // Adds a procedure the page defines (during Prepare): W009 for a name the
  // page already defines; W001 "_localprocs!=NULL" without a holder.
  void AddLocalProc(GProcedure* procedure);

  const GStr& GetLanguage() const { return language_; }
  int32_t GetLineCount() const { return line_count_; }
  void SetLineCount(int32_t lines) { line_count_ = lines; }
  void SetTranslatableCount(int32_t count) { translatable_count_ = count; }

  // The page options.
  PageOption strict_scopes = PageOption::kUnset;
  PageOption strict_input = PageOption::kUnset;
  bool async_post_data = false;
  bool etags = false;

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
  // Raises the highest uid by one and answers it: the uid of a tag that had
  // an empty one.
  int32_t NextUid() { return ++highest_uid_; }

 private:
  GStr model_name_;
  GStr physical_file_;
  std::unique_ptr<GPagePart> root_;
  int32_t line_count_ = 0;
  bool prepared_ = false;
  GStr language_;
  refptr<PageProcedures> local_procedures_;
  mutable std::mutex imports_lock_;
  std::map<GStr, GStr> imports_;
  int32_t current_line_ = 1;
  int32_t translatable_count_ = 0;
  int32_t highest_uid_ = 0;
};
