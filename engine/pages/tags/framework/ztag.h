// ZTag: the base of every template tag (the z-tags), and the "ztag" tag
// itself, which generates its body like a plain part.
//
// A tag is a page part (gpage_part.h) with attribute fields: texts holding
// the attributes as written, listed by its class's schema (tag_schema.h).
// Every tag has the three base fields uid (its translation key in the page),
// ignore_client_disconnect (empty, "true", "false" or a boolean expression)
// and default_quoting (the quoting keyword of the references in its text;
// empty: the parent's). A concrete class adds its own fields in its schema
// and derives through TagClass (tag_class.h), which gives it its copy and
// its class name.
//
// Parsing: the template parser calls SetAttribute once per attribute, in the
// order written, then Check, then Parse for the body. A class tests its own
// attribute names first and passes the others to its base class, ending
// here: an unknown name is the tag error "unknown attribute %s='%s'".
//
// Errors: ThrowTagError raises H008 (GHttpExc*), ThrowSyntaxError S006
// (GFatalExc*), each with "tagname", "file" (the page's name), "line" (the
// tag's begin line) and "errmsg".
//
// Threads: fields are set while a tree is parsed, read or translated, before
// requests run it; generation only reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/text/gstr.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/tags/framework/tag_schema.h"
#include "engine/values/model/zen_item.h"

class ZTag : public GPagePart {
 public:
  // The forms of the fields, for the schemas of every tag class.
  using enum AttributeForm;

  enum BaseField : size_t { kUid, kIgnoreClientDisconnect, kDefaultQuoting, kBaseFieldCount };
  static constexpr TagField kBaseFields[] = {
      {"uid", kWritten, "The key of the tag's text in the translation table, unique within the page (C011 when "
                        "used twice)."},
      {"ignore_client_disconnect", kSwitch,
       "While the tag runs the request counts as active although its client has gone, so that loops, includes "
       "and transactions in it go on.", 22},
      {"default_quoting", kWritten,
       "How the `$` references in the tag's text are quoted: `none`, `html`, `url`, `sql`, `quote` or `rtf`; "
       "empty: as the enclosing tag does (`html` at the top).", 27}};
  static constexpr TagSchema kSchema{"ZTag", nullptr, kBaseFields};

  // A new tag of `schema` under `parent` (not null), or as the root of
  // `tree`: its fields hold the schema's initial values.
  ZTag(GPagePart* parent, const TagSchema& schema);
  ZTag(GPageTree& tree, const TagSchema& schema);
  // A copy of `source` (fields, and the part as GPagePart copies it).
  ZTag(const ZTag& source, GPagePart* parent, GPageTree& tree);

  // --- GPagePart ---
  std::unique_ptr<GPagePart> Clone(GPagePart* parent, GPageTree& tree) const override;
  const char* GetClassName() const override { return schema_->GetClassName(); }
  // "uid", "ignore_client_disconnect" and "default_quoting" (any case) set
  // their field; any other name raises "unknown attribute %s='%s'".
  void SetAttribute(const GStr& name, const GStr& value) override;
  // The base accepts every combination.
  void Check() override {}
  // default_quoting when set, else the parent's; "html" at the top.
  GStr GetDefaultQuoting() const override;
  GStr GetIgnoreClientDisconnect() const override { return Field(kIgnoreClientDisconnect); }
  // EvalAttribute of `expression` as a bool; false when it gives no value.
  bool EvalBool(GHttpRequest& request, const GStr& expression) override;
  // The part's form, then each field followed by NUL. Read takes the fields
  // the data file's format version has and leaves the others as they are.
  void Write(std::ostream& out) const override;
  void Read(PartReader& in) override;
  // The part's checksum XOR the HashMemory16 of every field.
  uint16_t Checksum() const override;
  std::span<const GStr> ChecksummedFields() const override { return fields_; }
  // S006 with `message`.
  void ThrowTagSyntaxError(const GStr& message) override;

  // --- Translation passes ---
  // A tag whose uid attribute was empty (its value at the uid position of
  // the file): copies `source` up to there into `target` (W001 "prepart >=
  // 0" when the source is already past it), writes the page's next uid and
  // takes it as its uid. Answers the tags numbered, the children's
  // included.
  int NumberUids(FILE* source, FILE* target) override;
  // A tag with a uid registers its own text (the text after its last
  // child) as the default text of its node (guid, uid) in `catalogue`: C011
  // when another tag of the page registered that uid. Answers the texts
  // that changed, the children's included.
  int RegisterTranslation(const GStr& guid, GCTranslation& catalogue) override;
  // A tag with a uid takes the text of its node in `language`, when the
  // catalogue has one; then the children.
  void ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) override;

  // --- Attribute evaluation ---
  // `expression` (an attribute field) evaluated in the scopes of the thread's
  // request: empty gives an undef value; a leading "$" is the S006 "already
  // evaluated" error; the expression's own error raises as it is
  // (GFatalExc*); with `type` other than -1 (a ZenItem type code), a result
  // of another type (no value counts as undef) is the S006 "must evaluate to
  // a <type>" error.
  ZenItem EvalAttribute(GHttpRequest& request, const GStr& expression, int type) const;
  // `expression` evaluated as a number, truncated toward zero and kept
  // within int32 (a larger double would make the conversion undefined; NaN
  // gives 0).
  int32_t EvalTruncated(GHttpRequest& request, const GStr& expression) const;

  // --- Errors ---
  [[noreturn]] void ThrowTagError(const GStr& message) const;
  [[noreturn]] void ThrowSyntaxError(const GStr& message) const;

  // --- Fields ---
  const TagSchema& GetSchema() const { return *schema_; }
  const GStr& Field(size_t index) const { return fields_[index]; }
  void SetField(size_t index, const GStr& value) { fields_[index] = value; }
  const GStr& GetUid() const { return fields_[kUid]; }

 protected:
  // Sets the field among [first, end) whose schema name is `name` (any
  // case); false when none is.
  bool SetFieldByName(const GStr& name, const GStr& value, size_t first, size_t end);
  // Whether the attribute `name` is `lower` written in any case.
  static bool IsNamed(const GStr& name, const char* lower);

  // Reads the raw body of the tag up to `end_tag` (lower case, "</zscript>"),
  // which it matches in any case: the own text becomes exactly the
  // characters before it. H006 at the end of the file.
  void ReadRawBody(PartParser& parser, std::string_view end_tag);
  // Reads up to `end_tag` and keeps nothing.
  void SkipRawBody(PartParser& parser, std::string_view end_tag);

  // The node of the tag's uid in the page `guid` for the default texts,
  // made when absent, with the tag's line and name; `previous_line` (when
  // not null) gets the line it had.
  refptr<TranslationNode> RegisterNode(const GStr& guid, GCTranslation& catalogue, int32_t* previous_line) const;
  // The text of the tag's node in `language` for `attribute`; false when
  // the catalogue has none.
  bool FindTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue, const char* attribute,
                       GStr& text) const;

 private:
  // The characters up to and including `end_tag`, appended to `body` when
  // not null.
  void ReadUpTo(PartParser& parser, std::string_view end_tag, std::string* body);
  [[noreturn]] void RaiseEndOfFile() const;

  const TagSchema* schema_;
  std::vector<GStr> fields_;
};
