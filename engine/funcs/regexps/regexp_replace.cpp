// The regexp form of replace: each match (the first, or with the g flag
// every one) replaced by the replacement with its back references expanded.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/regexps/regexp_handlers.h"
#include "engine/values/regexp/zen_regexp.h"

namespace regexps {
namespace {

[[noreturn]] void RaiseBackref(const char* text, size_t length) {
  const refptr<GErrMsg> error = new GErrMsg('S', 52);
  error->SetAttr("backref", std::string(text, length).c_str());
  throw new GFuncExc(error.get());
}

// The group number at `text`, read as "%d" reads one (blanks and a sign
// first); the end of what was read, or null when no number was there.
const char* ReadGroupNumber(const char* text, long& number) {
  char* end = nullptr;
  number = std::strtol(text, &end, 10);
  return end == text ? nullptr : end;
}

class Expander {
 public:
  Expander(const char* subject, const PCRE2_SIZE* offsets, long groups, std::string& out)
      : subject_(subject), offsets_(offsets), groups_(groups), out_(out) {}

  // $n and ${n} copy group n (0 the whole match); $$ and \$ are a dollar
  // sign; everything else, a backslash before a digit included, is copied.
  void Expand(const char* replacement) const {
    for (const char* at = replacement; *at;) {
      if (at[0] == '\\' && at[1] == '$') {
        out_ += '$';
        at += 2;
      } else if (at[0] != '$') {
        out_ += *at++;
      } else if (at[1] == '$') {
        out_ += '$';
        at += 2;
      } else {
        at = at[1] == '{' ? Braced(at) : Plain(at);
      }
    }
  }

 private:
  const char* Braced(const char* dollar) const {
    long number = 0;
    const char* end = ReadGroupNumber(dollar + 2, number);
    if (!end || *end != '}' || !IsGroup(number)) {
      const char* brace = std::strchr(dollar, '}');
      RaiseBackref(dollar, brace ? brace - dollar + 1 : std::strlen(dollar));
    }
    CopyGroup(number);
    return end + 1;
  }

  const char* Plain(const char* dollar) const {
    long number = 0;
    const char* end = ReadGroupNumber(dollar + 1, number);
    if (!end) RaiseBackref(dollar, std::strlen(dollar));
    if (!IsGroup(number)) RaiseBackref(dollar, end - dollar);
    CopyGroup(number);
    return end;
  }

  bool IsGroup(long number) const { return number >= 0 && number <= groups_; }

  void CopyGroup(long group) const {
    const PCRE2_SIZE start = offsets_[2 * group], end = offsets_[2 * group + 1];
    if (start != PCRE2_UNSET) out_.append(subject_ + start, end - start);
  }

  const char* subject_;
  const PCRE2_SIZE* offsets_;
  long groups_;
  std::string& out_;
};

}  // namespace

// With g no search is made at the very end of a non-empty text, so "x*"
// over "abc" gives "-a-b-c", not "-a-b-c-". A bad back reference raises S052
// and nothing of the output is kept.
bool Replace(ZenItem& result, const PositionalArguments& arguments) {
  const char* subject = arguments[0].GetString();
  const ZenRegexp& regexp = *arguments[1].GetValue()->GetRegexp();
  const char* replacement = arguments[2].GetString();
  const size_t size = std::strlen(subject);
  MatchData data = MakeMatchData(regexp);
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  std::string out;
  const Expander expander(subject, offsets, regexp.GetInfo(RegexpInfo::kCaptureCount), out);
  size_t copied = 0;
  for (size_t offset = 0; regexp.Match(subject, size, offset, data.get()) > 0;) {
    const PCRE2_SIZE match_start = offsets[0], match_end = offsets[1];
    // \K can put a match's start before the text already copied.
    if (match_start > copied) out.append(subject + copied, match_start - copied);
    expander.Expand(replacement);
    if (match_end > copied) copied = match_end;
    if (!regexp.IsGlobal()) break;
    offset = match_end > match_start ? match_end : match_end + 1;
    if (offset >= size) break;
  }
  out.append(subject + copied, size - copied);
  result.SetString(out.c_str(), static_cast<int>(out.size()));
  return true;
}

}  // namespace regexps
