// GTSScope: a scope shared by all request threads (the application scope)
// or by the requests of one session, and saved in the session store.
//
// One re-entrant mutex per scope covers get, set, unset, Write and Read; a
// wait longer than 30000 ms raises W002 (location "tsscope:<line>") and
// leaves the variables untouched. Get hands out a new holder sharing the
// value, taken under the lock: the scope's own holders never leave it, so
// another thread's set cannot free what a reader holds, and every change
// goes through SetVariable, which marks the scope changed. Values are
// changed copy-on-write, so a reader's value stays as it was.
//
// The changed flag is set by every set (not by unset) and cleared by Write
// and Read. With the skip-underscore flag, variables whose names begin with
// '_' are private to the process: setting them does not mark the scope
// changed and Write leaves them out.
//
// Serial form: count '{' ( name NUL holder )* '}', the holders as in
// zen_serial.h.
//
// The other operations (FirstVariable, NextVariable, FindVariable,
// UpdateVariable's comparison) are those of GScope and take no lock.
#pragma once

#include <atomic>
#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/foundation/sync/gmutex.h"
#include "engine/values/scopes/gscope.h"

class GTSScope : public GScope {
 public:
  static constexpr uint32_t kLockTimeoutMs = 30000;

  GTSScope(const char* name, bool strict, bool read_only, bool skip_underscore);
  // An alias of `target` under other flags.
  GTSScope(bool strict, bool read_only, GScope* target, bool skip_underscore);

  refptr<ZenItem> GetVariable(const char* name, int strictness) override;
  bool SetVariable(const char* name, ZenItem* holder, bool force) override;
  bool UnsetVariable(const char* name, bool force, int strictness) override;

  bool IsChanged() const { return changed_.load(std::memory_order_acquire); }
  bool SkipsUnderscore() const { return skip_underscore_; }

  // Writes the variables (without the private ones) and clears the changed flag.
  void Write(std::ostream& out);
  // Replaces the variables by those read and clears the changed flag. False,
  // leaving the scope empty, when the form does not start with a count and
  // '{'; false when it does not end with '}'. The holder reader's errors
  // (C005, S050) pass through, the variables read before them stay.
  bool Read(std::istream& in);
  // The variables in the scope's order (the private ones too), each name
  // with a new holder sharing its value, taken under the lock.
  std::vector<std::pair<GStr, refptr<ZenItem>>> ListVariables();

 private:
  bool IsPrivate(const char* name) const { return skip_underscore_ && name && name[0] == '_'; }

  GMutex mutex_;
  bool skip_underscore_;
  std::atomic<bool> changed_{false};
};
