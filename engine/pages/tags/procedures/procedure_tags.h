// The procedure tags: zprocdef (with zprocarg and zprocbody inside it)
// defines a procedure of the page, zimport makes another file's procedures
// callable under a prefix, and a tag named "@..." calls a procedure.
//
//   <zprocdef name="box"><zprocarg name="title"/><zprocarg name="state" value="normal"/>
//   <zprocbody><b>$title</b> ($state)</zprocbody></zprocdef>
//   <zimport file="/_lib/ui.zml" prefix="ui">
//   <@box title="$input::t"> <@ui.button label="Order"> <@/common/util.zml/box title="x">
//
// zprocdef and zimport do their work when the page is prepared and write
// nothing; a definition consumes its children into a GProcedure of the
// page's local procedures. A call finds its procedure once and keeps it for
// 10 seconds (per language when the procedure's page is translatable),
// binds its arguments in a new call scope (string arguments expanded in the
// caller's scopes first, from their texts cut into references once when the
// tag is made), checks the required ones and the assertions, and runs the
// body inside that scope.
//
// Errors: the checks and failures raise the tag error (H008); a failed
// argument assertion raises S006.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"
#include "engine/values/expand/cut_text.h"
#include "engine/values/model/gvar_node.h"

class GPageTree;
class GProcClass;
class GProcedure;
class GScope;

// Whether `tag` stands at the top level of its file: in one of the parts
// the file's root holds, not inside another tag.
bool IsTopLevel(const GPagePart& tag);

class ZProcDef : public TagClass<ZProcDef, ZTag> {
 public:
  enum : size_t { kName = kBaseFieldCount, kStrict, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"name", kWritten, "The procedure's name: letters, digits and `_`, in any case."},
      {"strict", kWritten,
       "`true` or `false`: whether the procedure's scope is strict; default the page's `strict`, else the "
       "application parameter `strict_varscopes` above 0.", 26}};
  static constexpr TagSchema kSchema{"ZProcDef", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override;
  // Top level only; the name required, lower-cased in place, then made of
  // 0-9, _, a-z and the 1252 letters å, ä, ö only.
  void Check() override;
  // Makes the procedure from the children (which it takes out) and adds it
  // to the page; then empties the name, so that it runs once.
  void Prepare() override;
  void GenerateOutput(GHttpRequest&) override {}

 private:
  // The strictness of the call scopes: the parameter "strict_varscopes",
  // then the page's option, then the strict attribute ("true" or "false").
  bool DecideStrict() const;
};

class ZProcArg : public TagClass<ZProcArg, ZTag> {
 public:
  enum : size_t { kName = kBaseFieldCount, kValue, kAssert, kMsg, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"name", kWritten, "The argument's name, as calls write it."},
      {"value", kWritten, "The default; written (even empty), the argument may be left out of a call."},
      {"assert", kExpression, "A condition on the argument, checked in the procedure's scope at each call."},
      {"msg", kExpanded, "The message of a failed assert (S006)."}};
  static constexpr TagSchema kSchema{"ZProcArg", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
  ZProcArg(const ZProcArg& source, GPagePart* parent, GPageTree& tree)
      : TagClass(source, parent, tree), has_default_(source.has_default_) {}

  // "value" also gives the argument its default, even when empty.
  void SetAttribute(const GStr& name, const GStr& value) override;
  // Directly inside zprocdef; the name required and kept as written.
  void Check() override;
  void Parse(PartParser&) override {}
  // The fields, then 'T' (has a default) or 'F'.
  void Write(std::ostream& out) const override;
  void Read(PartReader& in) override;
  uint16_t Checksum() const override;
  uint32_t ChecksummedFlags() const override { return has_default_ ? 1 : 0; }

  bool HasDefault() const { return has_default_; }

 private:
  bool has_default_ = false;
};

// Quotes as its own default_quoting says, else "html": never as the page
// around the call does.
class ZProcBody : public TagClass<ZProcBody, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZProcBody", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  GStr GetDefaultQuoting() const override;
};

class ZImport : public TagClass<ZImport, ZTag> {
 public:
  enum : size_t { kFile = kBaseFieldCount, kPrefix, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"file", kWritten, "The page whose procedures are imported (also written `src`), relative to this page."},
      {"prefix", kWritten, "The prefix that calls write before the procedures' names: `<@prefix.name>`."}};
  static constexpr TagSchema kSchema{"ZImport", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // "file" or "src"; "prefix".
  void SetAttribute(const GStr& name, const GStr& value) override;
  // Top level only; file and prefix required.
  void Check() override;
  void Parse(PartParser&) override {}
  // Enters the file (made full against the page) under the prefix; another
  // file under a prefix in use is the tag error carrying W008's text.
  void Prepare() override;
  void GenerateOutput(GHttpRequest&) override {}
};

class ZProcCall : public TagClass<ZProcCall, ZTag> {
 public:
  enum : size_t { kFile = kBaseFieldCount, kPrefix, kProcName, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"file", kNotAttribute, "The file of `<@file/name>`, from the tag's name."},
      {"prefix", kNotAttribute, "The prefix of `<@prefix.name>`, from the tag's name."},
      {"procname", kNotAttribute, "The procedure's name, from the tag's name."}};
  static constexpr TagSchema kSchema{"ZProcCall", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
  // The names and a new list of arguments sharing the values; a new lock
  // and nothing found yet.
  ZProcCall(const ZProcCall& source, GPagePart* parent, GPageTree& tree);

  // "uid" (any case) is the tag's uid; every other attribute is an
  // argument of that name (as written) holding the text.
  void SetAttribute(const GStr& name, const GStr& value) override;
  // An argument sharing `value` (not null), so that a list or a hash
  // passes as it is; "uid" sets the uid to its text.
  void SetArgument(const GStr& name, ZenItem* value);
  // Splits the tag name: "@file/proc" (the last "/", else "\"; the file made
  // full against the page), "@prefix.proc" (the last "."), or "@proc".
  void Check() override;
  void Parse(PartParser&) override {}
  // One call; see the top of this file.
  void GenerateOutput(GHttpRequest& request) override;
  // The fields, then the arguments as a GVarNodeList.
  void Write(std::ostream& out) const override;
  void Read(PartReader& in) override;
  // The arguments' texts are translatable, by the tag's uid.
  int RegisterTranslation(const GStr& guid, GCTranslation& catalogue) override;
  void ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) override;

  const std::deque<refptr<GVarNode>>& GetArguments() const { return arguments_; }

 private:
  // What the call's arguments are to one procedure, worked out when the
  // procedure is found (a tag's argument names never change once it runs)
  // and only read afterwards, by any thread: whether the procedure declares
  // "uid"; per argument of the call, whether the procedure declares it and
  // whether its name is one plain lower-case word; per declared argument,
  // whether the call binds it under such a name, so that it is surely
  // present in the call scope; per default of the procedure's declaration
  // scope, whether the call binds it so, and its copy is not needed.
  struct ArgumentPlan {
    enum : uint8_t { kDeclared = 1, kPlainWord = 2 };
    bool binds_uid = false;
    std::vector<uint8_t> arguments;
    std::vector<bool> bound;
    std::vector<bool> bound_defaults;
    // The variables the binding adds to the copied defaults, in its order.
    std::vector<GStr> appended;
  };
  // A procedure found, and what keeps its body alive for the call: the
  // prepared page of another file (none for the tag's own page, which is
  // alive while the tag runs).
  struct Target {
    refptr<GProcedure> procedure;
    std::shared_ptr<GPageTree> page;
    std::shared_ptr<const ArgumentPlan> plan;
  };
  // A procedure kept: its page is held weakly, so that a cached call never
  // keeps a page (and a page's calls never keep each other's pages) alive;
  // when the page is gone the procedure is found again.
  struct Kept {
    GProcedure* procedure = nullptr;
    std::weak_ptr<GPageTree> page;
    bool own_page = false;
    std::shared_ptr<const ArgumentPlan> plan;
  };

  // The procedure for the request's language, found again when the kept
  // one expired or its page is gone. Under the tag's lock.
  Target FindProcedure(GHttpRequest& request);
  Target Resolve(const GStr& language);
  static Target Take(const Kept& kept);
  // The procedures the call names: the page's own, an imported file's, or
  // the file's it names; null when there are none.
  refptr<GProcClass> FindClass(const GStr& language, std::shared_ptr<GPageTree>& page);
  // The plan of the tag's arguments for `procedure`.
  std::shared_ptr<const ArgumentPlan> MakePlan(const GProcedure& procedure) const;
  // After a new argument: what was found is found again, with a new plan.
  void ForgetProcedure();
  // Binds the call's arguments in `scope` (before it is pushed).
  void BindArguments(GHttpRequest& request, GProcedure& procedure, const ArgumentPlan& plan, GScope& scope);
  // The value a string argument binds: a string of its text with the
  // references expanded in the caller's scopes, from the text cut once
  // where the argument has one.
  refptr<ZenItem> ExpandArgument(GHttpRequest& request, size_t index, ZenItem& value) const;
  // Cuts the text of the argument at `index`, which the tag wrote.
  void CutArgument(size_t index);
  // The required arguments and the assertions, inside the pushed scope; a
  // required argument the plan shows bound needs no read.
  void CheckArguments(GHttpRequest& request, GProcedure& procedure, const ArgumentPlan& plan, GScope& scope);

  std::deque<refptr<GVarNode>> arguments_;
  // Beside each argument, its text cut into its references once, with the
  // value it was cut from: a value set as an argument, or one put in its
  // place since, is expanded from its own text at each call.
  struct CutArgumentText {
    refptr<ZenItem> source;
    std::shared_ptr<const CutText> text;
  };
  std::vector<CutArgumentText> cut_arguments_;

  GCriticalSection lock_;
  int64_t expiry_ = INT64_MIN;  // nothing found yet
  Kept single_;
  // Only when the procedure's page is translatable.
  std::unique_ptr<std::map<GStr, Kept>> by_language_;
};

// The family's factory table.
std::span<const TagEntry> ProcedureTags();

// Installs what the pages need of procedures: the procedure holder of every
// prepared page and the error-handler call.
void InstallProcedureHooks();
