// SettingsFaults: what reading an instance's settings does with an error
// that would stop the engine's start (a C-class error).
//
//   kPass   passes over it: lenient reading, defaults where values are wrong;
//   kList   keeps every one, in the order met, and reading goes on: a check
//           that names them all at once (strovane-cli settings);
//   kRaise  raises the first as a GFatalExc (not reported: the start's
//           failure report logs it), as the engine's start does.
//
// `line` says what the catalogue's text cannot (the value's stored type, a
// relative path); raised, it is the exception's extra text.
#pragma once

#include <vector>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"

struct SettingsFault {
  refptr<GErrMsg> error;
  GStr line;
  // The error's level, code, message and details, and the line; plain text,
  // without the markup of the catalogue's texts.
  GStr ToText() const;
};

class SettingsFaults {
 public:
  enum class Mode { kPass, kList, kRaise };

  explicit SettingsFaults(Mode mode) : mode_(mode) {}

  Mode GetMode() const { return mode_; }
  // Whether errors are looked for at all (kList or kRaise).
  bool Checks() const { return mode_ != Mode::kPass; }
  void Add(const refptr<GErrMsg>& error, const GStr& line = GStr());
  // What kRaise does with an error.
  [[noreturn]] static void Raise(const refptr<GErrMsg>& error, const GStr& line = GStr());
  const std::vector<SettingsFault>& Listed() const { return listed_; }

 private:
  Mode mode_;
  std::vector<SettingsFault> listed_;
};
