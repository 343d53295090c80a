// GPagePart: one node of a parsed page template.
//
// A template file becomes a tree of parts (GPageTree): plain parts, whose text
// may hold "$" references, and tags (the z-tags), which derive from this class
// and come from the tag factory (tag_factory.h). A part owns its children, in
// document order; its parent, tree and procedure are plain links. For a tag,
// the text is its body's text after its last child tag (text before a child
// tag lies in a plain child of its own).
//
// Life: the parser makes the parts of a master tree (never prepared, never
// run); a tree for requests is cloned from it, prepared once (Prepare, which
// finds the references and builds the trace labels, then
// TakeTreeSanityBackup) and from then on only read, by any number of requests
// on any threads at once: nothing in a prepared part changes. CheckSanity,
// run before each part is used, raises W012 when something did.
//
// Generation (GenerateOutput): the children in order while the request is
// active, then the own text with its references expanded. The thread's
// current part and line (its error locations) follow the part being run. An
// engine error of a child or of the own text is offered once, at the
// innermost part, to the request's error handling (GHttpRequest::HandleError
// with this part), which may give it to the handler procedure the page
// registered for the error's code: then generation goes on with the next
// child; otherwise the error leaves every enclosing part.
//
// Errors are GFatalExc* (and its kinds), made with new; see the operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"
#include "engine/pages/parts/part_profile.h"
#include "engine/values/host/page_part_view.h"
#include "engine/values/scopes/gpart_marker.h"

class GCTranslation;
class GFatalExc;
class GHttpRequest;
class GPageTree;
class GProcedure;
class PartParser;
class PartReader;

class GPagePart : public PagePartView {
 public:
  // The root of `tree`: lines 0, no parent.
  explicit GPagePart(GPageTree& tree);
  // A part under `parent` (not null; the parent appends it), in the
  // parent's tree, starting on the line the tree's parser stands on.
  explicit GPagePart(GPagePart* parent);
  // A copy of `source` under `parent` (null: a root) in `tree`: its text, tag
  // name, lines and uid position, and a clone of each child in order;
  // nothing of its preparation (markers, label) or its procedure.
  GPagePart(const GPagePart& source, GPagePart* parent, GPageTree& tree);
  GPagePart& operator=(const GPagePart&) = delete;
  // Deletes the children, first to last.
  virtual ~GPagePart();

  // --- The virtual operations every part has; tags override some. ---
  // A new part of this one's class, by its copy constructor.
  virtual std::unique_ptr<GPagePart> Clone(GPagePart* parent, GPageTree& tree) const;
  // Reads the part's body from the template being parsed (the root: the
  // whole file); the template parser does the work (part_parser.h). A tag
  // whose body is no template text overrides it and reads the characters up
  // to its end tag itself (PartParser::ReadChar). Raises the parse errors.
  virtual void Parse(PartParser& parser);
  // The sums of the children's results, and the walk over them: the steps
  // that tags with translatable attributes add their own work to.
  virtual int NumberUids(FILE* source, FILE* target);
  virtual int RegisterTranslation(const GStr& guid, GCTranslation& catalogue);
  virtual void ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue);
  // The label, then every child, then the markers of the own text. S003 (a
  // "${" or "$[" without its closing bracket, located "<page>, line <n>").
  virtual void Prepare();
  // Every child's Preprocess while the request is active (each checked
  // first); true when all of them answered true.
  virtual bool Preprocess(GHttpRequest& request);
  // The children, then the own text; see above.
  virtual void GenerateOutput(GHttpRequest& request);
  // The serial form (see WritePart). A tag writes the base form first, then
  // its own fields, each ending in NUL; its Read calls the base Read, then
  // reads its fields, asking the reader's HasVersion for those that older
  // data files lack. Read raises C005 (RaiseInvalidData) on what it cannot
  // take.
  virtual void Write(std::ostream& out) const;
  virtual void Read(PartReader& in);
  // The 16-bit checksum of what the part shows: the XOR of the HashMemory16
  // of its tag name, text and label, of its child count times 17, of its
  // markers' numbers (five little-endian 32-bit numbers a marker, sixteen
  // markers a hash) and of each marker's prefix, suffix and expression.
  virtual uint16_t Checksum() const;
  // What a tag's Checksum adds to the part's: its fields, and flags of its
  // own (the self-check keeps a copy of them beside the part).
  virtual std::span<const GStr> ChecksummedFields() const { return {}; }
  virtual uint32_t ChecksummedFlags() const { return 0; }
  // The quoting keyword of the references in the text: the parent's, "html"
  // at the root.
  virtual GStr GetDefaultQuoting() const;
  // "html", one text shared by every part that falls back on it.
  static const GStr& HtmlQuoting();
  // An attribute of the start tag, as written; a part that is no tag
  // ignores it.
  virtual void SetAttribute(const GStr& name, const GStr& value);

  // --- What the tags add; a part that is no tag keeps these. ---
  // Checks the attributes once the parser set them all, before the body is
  // parsed; raises (GFatalExc* or a kind of it) on a missing or wrong one.
  // Nothing to check for a plain part.
  virtual void Check();
  // The class name in the serial form: "GPagePart" for a plain part, the
  // tag's class name ("ZIf") for a tag; the tag factory knows each tag
  // class's name in lower case.
  virtual const char* GetClassName() const;
  // The tag's ignore_client_disconnect attribute as written ("true",
  // "false", or an expression); empty for none.
  virtual GStr GetIgnoreClientDisconnect() const;
  // The truth value of `expression`, an attribute of this part, evaluated
  // in the scopes of the thread's request; its error raises (GFatalExc*).
  // Tags evaluate their attributes their own way and override it.
  virtual bool EvalBool(GHttpRequest& request, const GStr& expression);

  // PagePartView: the page is the tree's; a plain part is no tag, so
  // ThrowTagSyntaxError returns (the tags raise S006).
  GStr GetModelName() const override;
  void ThrowTagSyntaxError(const GStr& message) override;

  // --- Self-check ---
  // Compares the part with what TakeSanityBackup kept; raises W012 (after
  // reporting the dumps to the application as an unrecoverable error) when
  // something changed. `parent` (may be null) names where the part is.
  // Nothing is compared before the first backup.
  void CheckSanity(const GPagePart* parent) const;
  // CheckSanity of every child (under this part), then of its children.
  void CheckTreeSanity() const;
  void TakeSanityBackup();
  // The children's backups first (recursively), then this part's.
  void TakeTreeSanityBackup();

  // The procedure of this part or of the nearest ancestor that has one
  // (each ancestor checked on the way); null when none has.
  GProcedure* FindProcedure() const;
  // Writes the own text with its references expanded in the part's
  // quoting (S004 for a quoting keyword neither the name nor its expansion
  // is; the reference's errors as ExpandReference raises them).
  void WriteText(GHttpRequest& request);
  // Offers `error` to the handler the page registered for its code in the
  // request's "handler" scope: "H015", then "H01*", "H0*", "H*", "*"; an
  // entry is a list (procedure, source file, argument). True when the
  // handler ran; false when there is none or it raised (its error is then
  // reported to the request).
  bool CallErrorHandler(GErrMsg& error, GHttpRequest& request);

  // --- Serial form: the class name, ":", then Write: begin line "/" text
  // line ":" text NUL, "T" or "F" (references), the child count, "<", each
  // child's WritePart, ">"; a tag's own fields follow, each ending in NUL.
  static void WritePart(std::ostream& out, const GPagePart& part);
  // A part of the class named in `in` (an unknown name: a plain part) under
  // `parent`, or the root of `tree` when `parent` is null. Before format
  // version 27, "zcache" (any case) reads as "zpage". C005 on data it cannot
  // take.
  static std::unique_ptr<GPagePart> ReadPart(PartReader& in, GPagePart* parent, GPageTree* tree);

  // --- The part's fields ---
  const GStr& GetText() const { return text_; }
  void SetText(const GStr& text) { text_ = text; }
  const GStr& GetTagName() const { return tag_name_; }
  void SetTagName(const GStr& name) { tag_name_ = name; }
  int32_t GetBeginLine() const { return begin_line_; }
  void SetBeginLine(int32_t line) { begin_line_ = line; }
  int32_t GetTextLine() const { return text_line_; }
  void SetTextLine(int32_t line) { text_line_ = line; }
  int32_t GetUidPosition() const { return uid_position_; }
  void SetUidPosition(int32_t position) { uid_position_ = position; }
  GProcedure* GetProcedure() const { return procedure_; }
  void SetProcedure(GProcedure* procedure) { procedure_ = procedure; }
  GPagePart* GetParent() const { return parent_; }
  GPageTree& GetTree() const { return *tree_; }
  const GStr& GetLabel() const { return label_; }
  bool HasReferences() const { return has_references_; }
  const std::vector<GPartMarker>& GetMarkers() const { return markers_; }
  const std::vector<std::unique_ptr<GPagePart>>& GetChildren() const { return children_; }
  // Takes `child` (made under this part) as the last child.
  GPagePart& AppendChild(std::unique_ptr<GPagePart> child);
  // Gives up every child, in order, each then without a parent (a tag that
  // turns its body into something else when it is prepared).
  std::vector<std::unique_ptr<GPagePart>> TakeChildren();

 protected:
  // What the generation loops of this class and of the tags that pick their
  // children do for one child: make it the thread's current part (at its
  // begin line), trace its label, count its time when profiling, check it,
  // and generate it with its ignore_client_disconnect setting. Errors pass.
  void GenerateChild(GPagePart& child, GHttpRequest& request, PartProfile& profile);
  // The hand-off of an engine error that a child's generation or the own
  // text raised, called where it is caught: true when a handler took it
  // (it is deleted; go on); false when it must propagate unchanged (rethrow
  // it). An error of the request's error handling passes instead (`raised`
  // deleted). A loop over children does, per child:
  //   try { GenerateChild(child, request, profile); }
  //   catch (GFatalExc* raised) { profile.Close(); if (!OfferError(raised, request)) throw; }
  bool OfferError(GFatalExc* raised, GHttpRequest& request);
  // The last step of GenerateOutput: makes this part the thread's current
  // one at its text line and, while the request is active, writes the own
  // text (an error offered as OfferError says) and checks the part. The
  // caller restores the thread's part and line.
  void GenerateOwnText(GHttpRequest& request);

 private:
  // The fields the self-check compares, as they lie in the part: the class,
  // where the texts and the markers are, the flag, the links, the lines and
  // the uid position. Without padding, so that its bytes are all fields.
  struct FixedFields {
    const void* type;
    const char* text;
    const char* label;
    const char* tag_name;
    const GPartMarker* markers;
    const GPagePart* parent;
    const GPageTree* tree;
    const GProcedure* procedure;
    int32_t begin_line;
    int32_t text_line;
    int32_t uid_position;
    int32_t has_references;
  };
  // What TakeSanityBackup keeps away from the part: the fields and their
  // digest as they were, and a copy of what the checksum covers, which a
  // check compares first: contents as copied have the copied checksum, so
  // only a part that differs from its copy is hashed again.
  struct SanityBackup {
    FixedFields fields;
    uint16_t digest;
    uint16_t checksum;
    size_t child_count;
    uint32_t flags;
    std::vector<int32_t> marker_numbers;  // five a marker
    // Each text in VisitChecksummedTexts's order: where it was read from
    // (the part's own members, its markers and its tag's fields, which stay
    // where they are while the fixed fields, holding the markers' address,
    // and the tag's fields are as copied) and its length. Most are empty:
    // those are listed apart, where a check only reads their length.
    struct CopiedText {
      const GStr* source;
      int32_t length;
    };
    std::vector<CopiedText> texts;
    std::vector<const GStr*> empty_texts;
    std::string text_bytes;  // the texts that are not empty, one after another
    std::span<const GStr> tag_fields;
  };
  FixedFields Snapshot() const;
  // Calls `visit` with each text the checksum covers, in a fixed order,
  // while it answers true; false when it answered false.
  template <class Visit>
  bool VisitChecksummedTexts(Visit&& visit) const;
  void CopyChecksummed(SanityBackup& backup) const;
  bool ChecksummedAsCopied() const;
  [[noreturn]] void ReportCorruption(int code, const GPagePart* parent, const FixedFields& now) const;

  GStr MakeLabel() const;
  void FindMarkers();
  int ResolveQuoting(GHttpRequest& request) const;

  GStr text_;
  std::vector<GPartMarker> markers_;
  bool has_references_ = false;
  GPagePart* parent_ = nullptr;
  GProcedure* procedure_ = nullptr;
  GPageTree* tree_;
  GStr tag_name_;
  int32_t begin_line_ = 0;
  int32_t text_line_ = 0;
  int32_t uid_position_ = -1;
  GStr label_;
  uint16_t memory_digest_ = 0;
  uint16_t checksum_ = 0;
  std::unique_ptr<SanityBackup> backup_;
  // The quoting once a keyword named it (a prepared part and its parents
  // keep their attributes); kQuotingUnknown before, and for a quoting given
  // as a reference, which each run expands anew. Parts are shared between
  // threads, hence atomic.
  static constexpr int kQuotingUnknown = -1;
  mutable std::atomic<int> keyword_quoting_{kQuotingUnknown};
  // In document order (a vector: an empty one costs no allocation, and
  // parts are many).
  std::vector<std::unique_ptr<GPagePart>> children_;
};
