/*
 * Compiles patterns with PCRE2, runs matches under fixed limits and turns failures into
 * exceptions. ZenRegexp::Compile and CompileRegexp both make code owned by a shared pointer;
 * ZenRegexp::Match passes its code on to MatchUnderLimits, writing offsets into match data that
 * MakeMatchData can supply. The match and compile contexts are process-wide objects made on first
 * use. A bad pattern raises S050, a reached limit S056 and exhausted memory std::bad_alloc, while
 * "no match" is an ordinary return value.
 */
#include "engine/values/regexp/zen_regexp.h"

#include <cstring>
#include <new>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/regexp/regexp_tables.h"

namespace {

// The code is held as const because it is shared, but pcre2_code_free takes a non-const pointer,
// hence the cast.
struct CodeDeleter {
  void operator()(const pcre2_code* code) const { pcre2_code_free(const_cast<pcre2_code*>(code)); }
};

struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// The limits every match runs under, one context for the process (PCRE2
// only reads it while matching).
pcre2_match_context* MatchContext() {
  // If the initialiser throws, the static stays unset and the next call tries again.
  static const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context = [] {
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> made(pcre2_match_context_create(nullptr));
    if (!made) throw std::bad_alloc();
    pcre2_set_match_limit(made.get(), kRegexpMatchLimit);
    pcre2_set_depth_limit(made.get(), kRegexpDepthLimit);
    pcre2_set_heap_limit(made.get(), kRegexpHeapLimitKiB);
    return made;
  }();
  return context.get();
}

// The compile context with the 1252 tables, one for the process (PCRE2 only
// reads it while compiling).
const pcre2_compile_context* CompileContext() {
  static const std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context = [] {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> made(pcre2_compile_context_create(nullptr));
    if (!made) throw std::bad_alloc();
    // PCRE2 keeps this pointer, also in the compiled code, and does not copy the tables, so they
    // must outlive every pattern.
    pcre2_set_character_tables(made.get(), Cp1252RegexpTables());
    return made;
  }();
  return context.get();
}

// Asks the library once and keeps the answer; a PCRE2 built without JIT support reports 0.
bool JitAvailable() {
  static const bool available = [] {
    uint32_t jit = 0;
    return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit != 0;
  }();
  return available;
}

// Turns flag letters into PCRE2 option bits: "Gi" gives PCRE2_CASELESS and sets `global`. `global`
// is reset first, so compiling again without 'g' clears it.
uint32_t OptionsOf(const char* flags, bool& global) {
  uint32_t options = 0;
  global = false;
  for (const char* p = flags; *p; ++p) {
    switch (*p) {
      case 'i': case 'I': options |= PCRE2_CASELESS; break;
      case 's': case 'S': options |= PCRE2_DOTALL; break;
      case 'x': case 'X': options |= PCRE2_EXTENDED; break;
      case 'm': case 'M': options |= PCRE2_MULTILINE; break;
      case 'u': case 'U': options |= PCRE2_UNGREEDY; break;
      case 'g': case 'G': global = true; break;
      default: break;
    }
  }
  return options;
}

[[noreturn]] void RaiseCompileError(const GStr& pattern, int code, PCRE2_SIZE offset) {
  PCRE2_UCHAR text[256];
  // A negative result means the code is unknown or the buffer too small; the error is then raised
  // with an empty text.
  if (pcre2_get_error_message(code, text, sizeof(text)) < 0) std::strcpy(reinterpret_cast<char*>(text), "");
  refptr<GErrMsg> error = new GErrMsg('S', 50);
  error->SetAttr("regexp", pattern);
  error->SetAttrNumber("errpos", static_cast<int64_t>(offset));
  error->SetAttr("error", reinterpret_cast<const char*>(text));
  // Thrown as a pointer, so a handler has to catch GFuncExc*, not a reference.
  throw new GFuncExc(error.get());
}

}  // namespace

void ZenRegexp::Compile(const char* pattern, const char* flags) {
  // The old code goes first, so a failed compile cannot leave it paired with the new pattern.
  // Copies of this object that share the old code keep it alive.
  code_.reset();
  pattern_ = pattern ? pattern : "";
  flags_ = flags ? flags : "";
  const uint32_t options = OptionsOf(flags_.c_str(), global_);

  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.c_str()),
                                   static_cast<PCRE2_SIZE>(pattern_.GetLength()), options, &error, &offset,
                                   const_cast<pcre2_compile_context*>(CompileContext()));
  if (!code) {
    // Running out of memory says nothing about the pattern, so it is not reported as S050.
    if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    RaiseCompileError(pattern_, error, offset);
  }
  // Done before `code_` takes the code, as JIT compilation modifies it and `code_` only gives
  // const access.
  if (JitAvailable()) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // failing leaves it interpreted
  code_.reset(code, CodeDeleter());
}

// Maps `what` to PCRE2's query code and asks the library; a failed query gives -1, like a pattern
// that is not compiled.
long ZenRegexp::GetInfo(RegexpInfo what) const {
  if (!code_) return -1;
  uint32_t what_code = 0;
  switch (what) {
    case RegexpInfo::kCaptureCount: what_code = PCRE2_INFO_CAPTURECOUNT; break;
    case RegexpInfo::kBackrefMax: what_code = PCRE2_INFO_BACKREFMAX; break;
    case RegexpInfo::kMinLength: what_code = PCRE2_INFO_MINLENGTH; break;
    case RegexpInfo::kNameCount: what_code = PCRE2_INFO_NAMECOUNT; break;
    case RegexpInfo::kNameEntrySize: what_code = PCRE2_INFO_NAMEENTRYSIZE; break;
    case RegexpInfo::kOptions: what_code = PCRE2_INFO_ARGOPTIONS; break;
    case RegexpInfo::kSize:
    case RegexpInfo::kJitSize: {
      // PCRE2 writes these two answers as size_t and the others here as uint32_t; a variable of
      // the wrong width would be overrun or partly filled.
      size_t size = 0;
      const uint32_t info = what == RegexpInfo::kSize ? PCRE2_INFO_SIZE : PCRE2_INFO_JITSIZE;
      return pcre2_pattern_info(code_.get(), info, &size) == 0 ? static_cast<long>(size) : -1;
    }
  }
  uint32_t value = 0;
  return pcre2_pattern_info(code_.get(), what_code, &value) == 0 ? static_cast<long>(value) : -1;
}

// `start` is an offset into the whole subject, so lookbehind and anchors still see the text before
// it. Without compiled code the result is PCRE2_ERROR_NULL and `data` is left untouched.
int ZenRegexp::Match(const char* subject, size_t length, size_t start, pcre2_match_data* data,
                     uint32_t options) const {
  if (!code_) return PCRE2_ERROR_NULL;
  return MatchUnderLimits(code_.get(), pattern_, subject, length, start, options, data);
}

int MatchUnderLimits(const pcre2_code* code, const GStr& pattern, const char* subject, size_t length, size_t start,
                     uint32_t options, pcre2_match_data* data) {
  // Both attempts share everything but the options, so the interpreted run starts from the same
  // place and under the same limits.
  const auto run = [&](uint32_t with) {
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), length, start, with, data, MatchContext());
  };
  int result = run(options);
  // JIT code backtracks on a small stack of its own; the interpreter keeps
  // its backtracking on the heap, within the heap limit.
  if (result == PCRE2_ERROR_JIT_STACKLIMIT) result = run(options | PCRE2_NO_JIT);
  if (result == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
  // Names the limit that was hit. A result of 3 (whole match and two groups) or
  // PCRE2_ERROR_NOMATCH leaves this null and goes back to the caller as it is.
  const char* limit = result == PCRE2_ERROR_MATCHLIMIT   ? "match"
                      : result == PCRE2_ERROR_DEPTHLIMIT ? "depth"
                      : result == PCRE2_ERROR_HEAPLIMIT  ? "heap"
                                                         : nullptr;
  if (limit == nullptr) return result;
  refptr<GErrMsg> error = new GErrMsg('S', 56);
  error->SetAttr("regexp", pattern);
  error->SetAttr("limit", limit);
  throw new GFuncExc(error.get());
}

// Sized from the pattern: "(a)(b)" needs three offset pairs, one for the whole match and one per
// group. A regexp without compiled code still gets a valid block with one pair.
MatchData MakeMatchData(const ZenRegexp& regexp) {
  MatchData data(regexp.GetCode() ? pcre2_match_data_create_from_pattern(regexp.GetCode(), nullptr)
                                  : pcre2_match_data_create(1, nullptr));
  if (!data) throw std::bad_alloc();
  return data;
}

// `pattern` must be a zero-terminated string, as its length is not passed. No JIT code is made
// here.
std::shared_ptr<const pcre2_code> CompileRegexp(const char* pattern, uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error, &offset, nullptr);
  if (!code) {
    if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    RaiseCompileError(GStr(pattern), error, offset);
  }
  return std::shared_ptr<const pcre2_code>(code, CodeDeleter());
}
