// The comment, assertion, capture and transaction tags: zignore, zcomment,
// zassert, zcapture and ztransaction.
//
// zignore's body is skipped unread up to "</zignore>"; zcomment has no body
// and ignores every attribute. Both generate nothing.
//
// zassert checks cond when generated. A failure with severity "error"
// ("err", "3") is Z002, with "warning" ("warn", "2") Z005, carrying "msg"
// when written, else "cond", "file" and "line". Without a body an error is
// raised and a warning reported; with a body the body is written, the
// record reported, and an error then aborts the request.
//
// zcapture generates its body into a buffer and sets the variable target to
// it: a string, or a binary value when the output holds a NUL byte.
//
// ztransaction runs its body in a transaction of the request's thread (new,
// or with use_current_transaction one the thread has that fits), and ends
// it: committed, or rolled back after a transaction error (reported, and the
// page goes on), any other error (which goes on), an abort, an error of
// level 3 or a client that left (D030).
#pragma once

#include <cstdint>
#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class DBLayerTransaction;
class GThread;

class ZIgnore : public TagClass<ZIgnore, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZIgnore", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  // Reads up to "</zignore>" (any case) and keeps nothing; H006 at the end
  // of the file.
  void Parse(PartParser& parser) override { SkipRawBody(parser, "</zignore>"); }
};

class ZComment : public TagClass<ZComment, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZComment", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  // A comment ends with its start tag, "/>" or not.
  void Parse(PartParser&) override {}
  void SetAttribute(const GStr&, const GStr&) override {}
};

class ZAssert : public TagClass<ZAssert, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount, kSeverity, kMsg, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"cond", kExpression, "The condition that must hold (also written `condition`)."},
      {"severity", kExpanded,
       "`error` (`err`, `3`): a failure is Z002 and stops the page; `warning` (`warn`, `2`): Z005, reported only.",
       23, "error"},
      {"msg", kExpanded, "The error's message (also written `message`); translatable like the tag's text."}};
  static constexpr TagSchema kSchema{"ZAssert", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // cond or condition, msg or message, severity.
  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'cond' is missing".
  void Check() override;
  void GenerateOutput(GHttpRequest& request) override;

  // The base passes, with msg as a second translatable text (entry "msg").
  int RegisterTranslation(const GStr& guid, GCTranslation& catalogue) override;
  void ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) override;
};

// Ignores a client that went away unless told otherwise.
class ZCapture : public TagClass<ZCapture, ZTag> {
 public:
  enum : size_t { kTarget = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"target", kExpanded, "The variable that gets the output: a string, or binary when it holds a NUL byte."}};
  static constexpr TagSchema kSchema{"ZCapture", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
  explicit ZCapture(GPagePart* parent, const TagSchema& schema = kSchema) : TagClass(parent, schema) {
    SetField(kIgnoreClientDisconnect, GStr("true"));
  }
  explicit ZCapture(GPageTree& tree, const TagSchema& schema = kSchema) : TagClass(tree, schema) {
    SetField(kIgnoreClientDisconnect, GStr("true"));
  }

  void SetAttribute(const GStr& name, const GStr& value) override;
  void GenerateOutput(GHttpRequest& request) override;
};

class ZTransaction : public TagClass<ZTransaction, ZTag> {
 public:
  enum : size_t {
    kDbContext = kBaseFieldCount, kConnStr, kPooling, kIsolation, kUseCurrentTransaction, kQueryTimeout,
    kDeadlockMode, kDeadlockPriority, kFieldCount
  };
  static constexpr TagField kOwnFields[] = {
      {"dbcontext", kExpanded, "The database context of the transaction; empty: the default one."},
      {"connstr", kExpanded,
       "An ODBC connection string to use instead of a context (also written `connstring`, `connectionstring` or "
       "`connection_string`); not with dbcontext.", 24},
      {"pooling", kExpression, "Whether the connection goes back to the pool at the transaction's end (true) or is "
                                   "closed (false); default the context's choice.", 25},
      {"isolation", kExpanded,
       "The isolation level: `uncommitted`, `committed`, `repeatable`, `serializable` or `snapshot`."},
      {"use_current_transaction", kExpression,
       "True: join a transaction the request has open on the same context (or connection string) instead of "
       "beginning one."},
      {"querytimeout", kExpression, "The seconds each statement of the transaction may run."},
      {"deadlock_mode", kExpression,
       "When a statement chosen as a deadlock victim is run again (see zsql); default the application parameter "
       "`deadlock_mode`.", 29},
      {"deadlock_priority", kExpanded,
       "SQL Server only: `LOW`, `NORMAL`, `HIGH` or a number from -10 to 10.", 33}};
  static constexpr TagSchema kSchema{"ZTransaction", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // connstr also as connstring, connectionstring or connection_string.
  void SetAttribute(const GStr& name, const GStr& value) override;
  void GenerateOutput(GHttpRequest& request) override;

 private:
  // What the tag sets on the transaction it began or joined (-1 and
  // kPoolByDefault: not set).
  struct Settings {
    int32_t query_timeout = -1;
    int32_t deadlock_mode = -1;
    int pooling = -1;
  };
  // Begins or joins the transaction (`begun` set as soon as it is on the
  // thread's stack) and applies the settings; the tag error when none could
  // be had.
  void Begin(GHttpRequest& request, GThread& thread, DBLayerTransaction* joined, const GStr& context,
             const GStr& conn, const Settings& settings, bool& begun);
  // The tag error of a transaction that could not be had.
  [[noreturn]] void ThrowNotStarted(const GStr& context, const GStr& conn) const;
  // Marks the transaction failed as the request's state says, then ends it.
  void End(GHttpRequest& request, GThread& thread);
};

// The family's factory table.
std::span<const TagEntry> BlockTags();
