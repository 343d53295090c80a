// The tags of the component model: zul, zgeneratenode and zhandler.
//
//   <zul target="var::links"><link href="/" text="Home"/></zul>
//       the body is XML, parsed once when the page is parsed (its errors fail
//       the page's parse); each top-level element becomes a hash value
//       (XMLNode::ToHash), and the list of them, in document order, is set
//       to the expanded target each time the tag runs. Clones share the list.
//   <zgeneratenode nodes="var::nodes">
//       for each hash of the list, the registry's component whose id is the
//       hash's "_type": an included page, or a procedure run in a scope named
//       after it; each runs with a "var" scope holding "instance" (a copy of
//       the hash), "basename", and for "ctrl_" types "cols", "rows",
//       "localbasename" and "ctrl_name". A hash with a "cond" that is false
//       is skipped.
//   <zhandler errcode="D*" proc="ui.dberror" src="/lib.zml" arg="x">
//       from here on in the request, an error of that code (or family) runs
//       the procedure: "prefix.name" of an imported file, a name of the page
//       itself, or of the file src names. An empty proc removes the handler.
#pragma once

#include <span>

#include "common/refptr.h"
#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"
#include "engine/values/model/zen_item.h"

class GProcClass;

class Zul : public TagClass<Zul, ZTag> {
 public:
  enum : size_t { kTarget = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"target", kExpanded, "The variable that gets the list of the body's elements, a copy each time."}};
  static constexpr TagSchema kSchema{"Zul", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
  Zul(const Zul& source, GPagePart* parent, GPageTree& tree);

  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'target' is missing".
  void Check() override;
  // The raw body up to "</zul>" (any case), built into the list.
  void Parse(PartParser& parser) override;
  void GenerateOutput(GHttpRequest& request) override;
  // The fields, then the list in the value serial form.
  void Write(std::ostream& out) const override;
  void Read(PartReader& in) override;

  // The list of the body's elements; null before Parse or Read.
  const refptr<ZenItem>& GetList() const { return list_; }

 private:
  refptr<ZenItem> list_;
};

class ZGenerateNode : public TagClass<ZGenerateNode, ZTag> {
 public:
  enum : size_t { kNodes = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"nodes", kExpression,
       "A list of hashes, each naming in `_type` the component that shows it; a hash whose `cond` is false is "
       "skipped."}};
  static constexpr TagSchema kSchema{"ZGenerateNode", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'nodes' is missing".
  void Check() override;
  void Parse(PartParser&) override {}
  void GenerateOutput(GHttpRequest& request) override;

 private:
  void GenerateNode(GHttpRequest& request, const ZenItem& node, const refptr<ZenItem>& basename,
                    GCComponents& components);
};

class ZHandler : public TagClass<ZHandler, ZTag> {
 public:
  enum : size_t { kErrCode = kBaseFieldCount, kProc, kSrc, kArg, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"errcode", kExpanded,
       "The code handled (also written `code`): `D019`, a family (`D01*`, `D*`) or `*`."},
      {"proc", kExpanded,
       "The procedure (also written `procedure`): `prefix.name` of an imported file, or a name of the page or of "
       "the file src names; empty removes the handler."},
      {"src", kExpanded, "The file that defines the procedure (also written `file`)."},
      {"arg", kExpanded, "A text handed to the procedure as its argument `arg` (also written `argument`)."}};
  static constexpr TagSchema kSchema{"ZHandler", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // The four names and "code", "procedure", "file", "argument".
  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'errcode' is missing".
  void Check() override;
  void Parse(PartParser&) override {}
  // Sets (or removes) the request's handler entry "handler::<code>"; the
  // procedure must exist now (tag errors otherwise).
  void GenerateOutput(GHttpRequest& request) override;

 private:
  struct Resolved {
    refptr<GProcClass> procedures;
    GStr model_name;  // the page model that holds them
  };
  Resolved FindClass(GHttpRequest& request, const GStr& src, const GStr& prefix);
};

// The family's factory table.
std::span<const TagEntry> ModuleTags();
