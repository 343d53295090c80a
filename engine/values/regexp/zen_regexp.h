// ZenRegexp: the compiled pattern behind a regexp value of the language.
//
// A pattern and its flag letters, compiled with PCRE2 (8-bit, not UTF: the
// texts are 1252 bytes) over the engine's 1252 character tables. The flag
// letters, each found anywhere in the flags and in either case: i caseless,
// s dot matches all, x extended, m multiline, u ungreedy, g global (no PCRE2
// option: the callers repeat the match). Other letters are ignored. A pattern
// is JIT-compiled when this system's PCRE2 can; without JIT it runs
// interpreted with the same results.
//
// Compile failures raise GFuncExc with S050 "Error in regexp": "regexp" the
// pattern, "errpos" the offset PCRE2 reports, "error" PCRE2's own text (its
// wording, not that of older PCRE versions).
//
// Every match runs under limits of our own rather than the library's
// defaults (kRegexpMatchLimit, kRegexpDepthLimit, kRegexpHeapLimitKiB). A
// match that reaches one has no answer, neither "no match" nor a match, so
// it raises GFuncExc with S056 "Regexp limit reached": "regexp" the pattern,
// "limit" "match", "depth" or "heap". A JIT-compiled pattern that runs out of
// its JIT stack is run again interpreted, under the same limits, so that JIT
// or not gives the same answers.
//
// The compiled code never changes once made, so copies share it and any
// number of threads may match with it at once, each with its own match data.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/text/gstr.h"

// What GetInfo reports about a compiled pattern.
enum class RegexpInfo {
  kCaptureCount,   // capture groups, not counting the whole match
  kBackrefMax,     // highest back reference, 0 when none
  kMinLength,      // shortest subject length a match needs
  kNameCount,      // named groups
  kNameEntrySize,  // bytes per entry of the name table
  kSize,           // bytes of compiled code
  kJitSize,        // bytes of JIT code, 0 when not JIT-compiled
  kOptions,        // the PCRE2 options the pattern was compiled with
};

class ZenRegexp {
 public:
  // Empty pattern and flags, not compiled, not global.
  ZenRegexp() = default;
  // The same pattern and flags and the same compiled code.
  ZenRegexp(const ZenRegexp& other) = default;
  ZenRegexp& operator=(const ZenRegexp&) = delete;

  // Stores pattern and flags (null counts as empty), then compiles; raises
  // S050 on a pattern that does not compile, leaving pattern and flags
  // stored and nothing compiled.
  void Compile(const char* pattern, const char* flags);

  // -1 when not compiled.
  long GetInfo(RegexpInfo what) const;

  const GStr& GetPattern() const { return pattern_; }
  const GStr& GetFlags() const { return flags_; }
  bool IsGlobal() const { return global_; }
  bool IsCompiled() const { return code_ != nullptr; }
  const pcre2_code* GetCode() const { return code_.get(); }

  // One match attempt from `start` (pcre2_match's result: the number of
  // pairs set, PCRE2_ERROR_NOMATCH, or another negative error); the caller's
  // match data receives the offsets. Raises S056 at a limit.
  int Match(const char* subject, size_t length, size_t start, pcre2_match_data* data, uint32_t options = 0) const;

 private:
  GStr pattern_;
  GStr flags_;
  std::shared_ptr<const pcre2_code> code_;
  bool global_ = false;
};

// Matching steps (PCRE2's "match limit", its usual default): from a tenth
// of a second to a few seconds of backtracking, by the pattern.
constexpr uint32_t kRegexpMatchLimit = 10000000;
// Nested backtracking points of the interpreter.
constexpr uint32_t kRegexpDepthLimit = 250000;
// The interpreter's backtracking memory, in KiB: 64 MiB.
constexpr uint32_t kRegexpHeapLimitKiB = 65536;

// pcre2_match of `code` (compiled from `pattern`) under those limits (a JIT
// stack that runs out is retried interpreted): its result; S056 (GFuncExc*)
// naming `pattern` when a limit stopped the match.
int MatchUnderLimits(const pcre2_code* code, const GStr& pattern, const char* subject, size_t length, size_t start,
                     uint32_t options, pcre2_match_data* data);

// Match data with room for every group of `regexp` (freed by the pointer).
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
MatchData MakeMatchData(const ZenRegexp& regexp);

// Compiles `pattern` with PCRE2 `options` over PCRE2's own default character
// tables (not the engine's 1252 ones), for the engine's fixed patterns of
// plain ASCII. A pattern that does not compile raises S050 as
// ZenRegexp::Compile does.
std::shared_ptr<const pcre2_code> CompileRegexp(const char* pattern, uint32_t options);
