// The conditional tags: zif, zonchange, zelse, zswitch, zcase and zlang.
//
// zif generates its body when cond holds, and otherwise only its zelse
// children; zonchange does the same when the variable `name` of a scope
// (usescope: "." the innermost, each further "." one out, else a name) did
// not hold `value` yet, and stores it there. Both set the request's branch
// flag to their outcome while they generate (restored afterwards), and a
// zelse generates only while it is false. zswitch generates the first zcase
// (or zlang) child whose cond holds and ends there; its other children
// generate as usual, with errors offered to the page's handlers, and its
// own text is written only when no case matched. zlang is a zcase whose
// attribute names are the request languages it matches.
//
// Attribute names are compared without regard to case; the others go to
// ZTag ("unknown attribute %s='%s'"). The checks refuse a missing condition
// or name and a zelse or zcase in the wrong place when the page is parsed.
#pragma once

#include <span>
#include <vector>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ZIf : public TagClass<ZIf, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"cond", kExpression, "The condition (also written `condition`)."}};
  static constexpr TagSchema kSchema{"ZIf", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // cond, or condition.
  void SetAttribute(const GStr& name, const GStr& value) override;
  void Check() override;
  // The children's preparation, and where the zelse children are.
  void Prepare() override;
  void GenerateOutput(GHttpRequest& request) override;

 protected:
  // With the branch flag set to `taken` (and restored afterwards, also on
  // an error): the whole body when taken, else only the zelse children.
  void GenerateBranch(GHttpRequest& request, bool taken);

 private:
  // The zelse children in order while the request is active, each with the
  // steps of the generic loop; an error of one ends the walk and goes on.
  void GenerateElseChildren(GHttpRequest& request);

  // The positions of the zelse children among the children, found when the
  // part is prepared (a copy is prepared anew), so that a false condition
  // neither looks at the other children nor asks each for its class.
  std::vector<size_t> else_children_;
};

// cond comes from ZIf; zonchange neither sets nor reads it.
class ZOnChange : public TagClass<ZOnChange, ZIf> {
 public:
  enum : size_t { kUseScope = ZIf::kFieldCount, kName, kValue, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"usescope", kExpanded,
       "The scope that keeps the value: `.` the innermost, each further `.` one scope out, else a scope's name "
       "(H008 when there is none).", 0, "."},
      {"name", kExpanded, "The variable of that scope that keeps the value."},
      {"value", kExpression, "The value compared with the kept one."}};
  static constexpr TagSchema kSchema{"ZOnChange", &ZIf::kSchema, kOwnFields, false};
  using TagClass::TagClass;

  // usescope, name and value; cond is an unknown attribute here.
  void SetAttribute(const GStr& name, const GStr& value) override;
  void Check() override;
  // H008 "Cannot find scope '%.128s' to use" when usescope names none.
  void GenerateOutput(GHttpRequest& request) override;
};

class ZElse : public TagClass<ZElse, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZElse", &ZTag::kSchema, {}};
  using TagClass::TagClass;

  // The parent must be a zif or a zonchange.
  void Check() override;
  void GenerateOutput(GHttpRequest& request) override;
};

class ZSwitch : public TagClass<ZSwitch, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZSwitch", &ZTag::kSchema, {}};
  using TagClass::TagClass;

  void GenerateOutput(GHttpRequest& request) override;
};

class ZCase : public TagClass<ZCase, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"cond", kExpression, "The condition (also written `condition`); empty: the case always matches."}};
  static constexpr TagSchema kSchema{"ZCase", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // cond, or condition.
  void SetAttribute(const GStr& name, const GStr& value) override;
  // The parent must be a zswitch.
  void Check() override;

  // True when cond is empty, else cond's truth value (EvalBool).
  bool Matches(GHttpRequest& request) {
    return Field(kCond).IsEmpty() || EvalBool(request, Field(kCond));
  }
};

class ZLang : public TagClass<ZLang, ZCase> {
 public:
  static constexpr TagSchema kSchema{"ZLang", &ZCase::kSchema, {}, false};
  using TagClass::TagClass;

  // Every attribute name is a language code (the value is ignored): cond
  // becomes "request::language == ('<name>')" for each, joined by " || ".
  void SetAttribute(const GStr& name, const GStr& value) override;
};

// The family's factory table.
std::span<const TagEntry> ConditionalTags();
