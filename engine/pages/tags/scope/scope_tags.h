// The scope and iteration tags: zscope, zrepeat, zsql and zwhile, and
// ZIterTag, the base of the loop tags.
//
// zscope generates its body inside a scope of its own, pushed on the
// request's scope stack for the body (newscope names it; aliasedscope makes
// it stand for an existing scope's variables). zrepeat repeats its body in
// an iterating scope that counts the passes in "iter": count times, once per
// item of a list (array) or once per entry of a hash. zwhile repeats its
// body while cond holds, without a scope. Every loop stops when the request
// is no longer active or has recorded an error of level 3 (Error).
//
// zsql runs an SQL query in a GSQLScope (engine/db/scope) and repeats its
// body once per row, the columns being variables of the loop's scope; its
// query's "$" references are quoted for SQL (apostrophes doubled) unless a
// reference casts its value itself ("$(int)id", "$(none)columns"). An SQL
// error is offered to the request's error handling, which may take it (a
// zhandler) and let the page go on.
//
// Attribute names are compared without regard to case; the others go to
// ZTag ("unknown attribute %s='%s'"). Expressions and "$" references in the
// attributes are evaluated when the tag is generated.
#pragma once

#include <span>

#include "engine/foundation/text/gstr.h"
#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class GIterScope;
class GScope;
class GSQLScope;

class ZScope : public TagClass<ZScope, ZTag> {
 public:
  enum : size_t { kNewScope = kBaseFieldCount, kAliasedScope, kStrict, kReadOnly, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"newscope", kExpanded,
       "The name of the scope the tag makes for its body (its variables are then also `name::x`); empty: a scope "
       "without name."},
      {"aliasedscope", kExpanded,
       "An existing scope that the tag's scope stands for, so that variables set inside go there (H008 when the "
       "request has no scope of that name)."},
      {"strict", kExpression,
       "True: reading a variable the scope lacks is an error. Default: the enclosing procedure's choice, else the "
       "page's `strict`, else the application parameter `strict_varscopes` above 0.", 26},
      {"readonly", kExpression, "True: the scope's variables cannot be changed.", 26}};
  static constexpr TagSchema kSchema{"ZScope", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override;
  // The body, inside a new scope (a GScope) pushed for it.
  void GenerateOutput(GHttpRequest& request) override;

  // Whether the scope the tag makes is strict: the application parameter
  // "strict_varscopes" above 0, unless the page tree's option says
  // otherwise; inside a procedure's body, the procedure's own flag; the
  // tag's strict attribute, when written, decides.
  bool IsStrict(GHttpRequest& request);

 protected:
  // What the tag's scope is made with.
  struct ScopeParams {
    GStr name;   // expanded newscope ("" for none)
    GStr alias;  // expanded aliasedscope ("" for none)
    bool strict;
    bool read_only;
    const char* Name() const { return name.IsEmpty() ? nullptr : name.c_str(); }
    const char* Alias() const { return alias.IsEmpty() ? nullptr : alias.c_str(); }
  };
  ScopeParams MakeScopeParams(GHttpRequest& request);
  // H008 "Cannot find scope '%.128s' to alias to" when `scope` was made to
  // alias a scope the stack does not hold (the caller's reference to it
  // releases it).
  void RequireAliasTarget(const GScope& scope, const ScopeParams& params) const;
};

// Never made by name.
class ZIterTag : public ZScope {
 public:
  enum : size_t { kInitCond = ZScope::kFieldCount, kIterCond, kMinRepeat, kMaxRepeat, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"initcond", kExpandedExpression, "A condition checked before the first pass; false: no pass runs."},
      {"itercond", kExpandedExpression, "A condition checked after each pass; false ends the loop."},
      {"minrepeat", kExpression,
       "zsql: the fewest passes; the passes after the last row have the columns undef.", 0, "0"},
      {"maxrepeat", kExpression, "The most passes; below 0, no limit.", 0, "-1"}};
  static constexpr TagSchema kSchema{"ZIterTag", &ZScope::kSchema, kOwnFields};
  using ZScope::ZScope;

  void SetAttribute(const GStr& name, const GStr& value) override;
  // Gives `scope` the loop's bounds: minrepeat and maxrepeat evaluated as
  // numbers and truncated toward zero, and the expanded initcond and
  // itercond, which the scope's steps evaluate.
  void SetIterParams(GHttpRequest& request, GIterScope& scope);

 protected:
  // One pass of the body, under the location frame "from <tag> iter=<n> at ".
  void GeneratePass(GHttpRequest& request, int iteration);
  // The passes over a pushed scope whose first step answered `more`: while
  // the loop may go on (LoopMayGoOn), `more` is true and `go_on` agrees, a
  // pass, then more = the scope's next step.
  void RunPasses(GHttpRequest& request, GIterScope& scope, bool more, bool (*go_on)(const GIterScope&));
};

class ZRepeat : public TagClass<ZRepeat, ZIterTag> {
 public:
  enum : size_t { kCount = ZIterTag::kFieldCount, kArray, kHash, kKeyVar, kValueVar, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"count", kExpression, "The number of passes (it sets minrepeat and maxrepeat)."},
      {"array", kExpression,
       "A list: one pass per item, the value variable holding the item (without one, the named members of an item "
       "that is a list become variables) and the key variable its name."},
      {"hash", kExpression,
       "A hash: one pass per entry, the key variable holding its key and the value variable its value.", 28},
      {"keyvar", kWritten, "The variable of each item's name or entry's key (for a hash `key` by default); not with "
                           "count.", 28},
      {"valuevar", kWritten, "The variable of each item or entry's value (for a hash `value` by default); not with "
                             "count.", 28}};
  static constexpr TagSchema kSchema{"ZRepeat", &ZIterTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override;
  // Exactly one of count, array and hash; keyvar and valuevar not with
  // count, whose value becomes maxrepeat and minrepeat; minrepeat not with
  // hash, whose keyvar and valuevar default to "key" and "value".
  void Check() override;
  void GenerateOutput(GHttpRequest& request) override;

 private:
  void GenerateArrayOutput(GHttpRequest& request);
  void GenerateHashOutput(GHttpRequest& request);
  // The passes of the list and hash forms: a `Scope` (GArrayIterScope or
  // GHashIterScope) bound to `source` and the key and value variables.
  template <class Scope>
  void GenerateBoundOutput(GHttpRequest& request, ZenItem* source);
};

// The serial form has isolation after use_current_transaction.
class ZSql : public TagClass<ZSql, ZIterTag> {
 public:
  enum : size_t {
    kQuery = ZIterTag::kFieldCount, kBaseName, kDbContext, kStartRow, kUseTableNames, kUseCurrentTransaction,
    kIsolation, kQueryTimeout, kDeadlockMode, kFieldCount
  };
  static constexpr TagField kOwnFields[] = {
      {"query", kExpanded,
       "The SQL statement. Its `$` references are quoted for SQL (apostrophes doubled) unless a reference casts "
       "its value itself (`$(int)id`, `$(none)columns`)."},
      {"basename", kExpanded, "A prefix of the names of the column variables."},
      {"dbcontext", kExpanded, "The database context the statement runs on; empty: the default one."},
      {"startrow", kExpression, "The row of the first pass (1: the first); the rows before it are skipped.", 0, "1"},
      {"usetablenames", kExpression,
       "True: a column's variable is named `table.column` where the table is known (while output the cache keeps "
       "is made)."},
      {"use_current_transaction", kExpression,
       "True: the statement runs in the request's current transaction. Inside a ztransaction it must be written."},
      {"isolation", kExpanded,
       "The isolation level of the statement's transaction: `uncommitted`, `committed`, `repeatable`, "
       "`serializable` or `snapshot`."},
      {"querytimeout", kExpression, "The seconds the statement may run; 0 or less: the transaction's or the "
                                    "context's."},
      {"deadlock_mode", kExpression,
       "When a statement chosen as a deadlock victim is run again: 1 when it is the transaction's first, 2 also "
       "while the transaction changed no row; default the application parameter `deadlock_mode`.", 29}};
  static constexpr TagSchema kSchema{"ZSql", &ZIterTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'query' missing"; inside a ztransaction
  // use_current_transaction must be written ("attribute
  // 'use_current_transaction' requires a value within a ZTransaction").
  void Check() override;
  void GenerateOutput(GHttpRequest& request) override;

 private:
  // The passes over the rows of `scope`, whose query ran.
  void RunRows(GHttpRequest& request, GSQLScope& scope);
};

class ZWhile : public TagClass<ZWhile, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"cond", kExpression, "The condition, checked before each pass (also written `condition`)."}};
  static constexpr TagSchema kSchema{"ZWhile", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // cond, or condition.
  void SetAttribute(const GStr& name, const GStr& value) override;
  void Check() override;
  void GenerateOutput(GHttpRequest& request) override;
};

// The guard of every loop: false once the request is no longer active or
// its error level has reached 3.
bool LoopMayGoOn(GHttpRequest& request);

// The family's factory table.
std::span<const TagEntry> ScopeTags();
