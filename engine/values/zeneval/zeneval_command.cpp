/*
 * Runs the arguments of zeneval in two passes. The first reads the switches and checks the form of
 * each "-s", so wrong usage is reported before anything is evaluated and a switch counts wherever
 * it stands. The second evaluates the rest in order, with the cache switch and the ShellThread
 * already in place until the run returns.
 */
#include "engine/values/zeneval/zeneval_command.h"

#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/zeneval/shell_thread.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage(FILE* err) {
  fputs("usage: zeneval [-s name=expr]... [--strict] [--no-cache] 'expr'...\n", err);
  return kUsage;
}

int ReportError(GErrMsg& error, FILE* err) {
  const ErrorAttribute* message = error.Attributes().Find("errmsg");
  fprintf(err, "%s: %s\n", error.GetCode().c_str(), message ? message->text.c_str() : error.GetMessage().c_str());
  if (!error.GetDebugInfo().IsEmpty()) fprintf(err, "%s\n", error.GetDebugInfo().c_str());
  return kFailed;
}

// Evaluates `text`; the value when it succeeds, else null with the error reported.
refptr<ZenItem> Evaluate(const std::string& text, FILE* err) {
  // An error arrives in one of two ways: kept by the lexer, or thrown as a GFatalExc. Both end in
  // ReportError and a null result.
  try {
    PooledLexer lexer;
    lexer->Parse(text.c_str());
    if (lexer->GetError()) {
      ReportError(*lexer->GetError(), err);
      return nullptr;
    }
    // The result gets an item of its own, as the lexer goes out of scope on return.
    return new ZenItem(lexer->GetResult());
  } catch (GFatalExc* raised) {
    // The exception is thrown as a pointer, so the handler has to delete it once it is reported.
    const std::unique_ptr<GFatalExc> owned(raised);
    ReportError(*owned->GetError(), err);
    return nullptr;
  }
}

}  // namespace

int RunZenEval(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.empty()) return Usage(err);
  bool strict = false, cache = true;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--strict") {
      strict = true;
    } else if (args[i] == "--no-cache") {
      cache = false;
    } else if (args[i] == "-s") {
      // Stepping onto the setting here keeps it from being tested as a switch; a "-s" at the end
      // has no setting to step onto.
      if (++i == args.size() || args[i].find('=') == std::string::npos) return Usage(err);
    }
  }
  // The switch is the process's: restored when the run ends.
  const struct CacheSwitch {
    // The old state is read in the initializer, before the body changes it.
    explicit CacheSwitch(bool on) : before(ParseCache::IsEnabled()) { ParseCache::SetEnabled(on); }
    ~CacheSwitch() { ParseCache::SetEnabled(before); }
    bool before;
  } cache_switch(cache);
  ShellThread thread(strict);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--strict" || args[i] == "--no-cache") continue;
    if (args[i] == "-s") {
      const std::string& setting = args[++i];
      // The first "=" divides the setting, so "a=b=c" gives the name "a" and the text "b=c".
      const size_t equals = setting.find('=');
      const refptr<ZenItem> value = Evaluate(setting.substr(equals + 1), err);
      if (!value) return kFailed;
      // Lower case makes "-s Total=1" and "-s total=1" set the same variable.
      const GStr name = GStr(setting.substr(0, equals).c_str()).MakeLower();
      thread.Variables().SetVariable(name.c_str(), value.get(), true);
      continue;
    }
    const refptr<ZenItem> value = Evaluate(args[i], err);
    if (!value) return kFailed;
    fprintf(out, "%s (%s, precision %d)\n", value->GetString(), value->GetTypeName(), zenop::GetPrecision(*value));
  }
  return kDone;
}
