// Making a regexp value and describing its compiled pattern.
#include "engine/funcs/regexps/regexp_handlers.h"
#include "engine/values/regexp/zen_regexp.h"

namespace regexps {
namespace {

void AppendNamed(ZenItem& list, const char* name, const ZenItem& value) { list.AddToList(&value, name, true); }

void AppendNumber(ZenItem& list, const char* name, long number) {
  AppendNamed(list, name, ZenItem(static_cast<double>(number), 0));
}

}  // namespace

// Compiling raises S050 for a pattern that does not compile.
bool MakeRegexp(ZenItem& result, const PositionalArguments& arguments) {
  const char* flags = arguments.Count() > 1 ? arguments[1].GetString() : nullptr;
  result.SetRegexp(arguments[0].GetString(), flags);
  return true;
}

// "studysize" is the size of the JIT code: 0 where the pattern runs
// interpreted.
bool DescribeRegexp(ZenItem& result, const PositionalArguments& arguments) {
  const ZenRegexp& regexp = *arguments[0].GetValue()->GetRegexp();
  result.SetList();
  AppendNamed(result, "pattern", ZenItem(regexp.GetPattern().c_str()));
  AppendNamed(result, "options", ZenItem(regexp.GetFlags().c_str()));
  AppendNumber(result, "capturecount", regexp.GetInfo(RegexpInfo::kCaptureCount));
  AppendNumber(result, "backrefmax", regexp.GetInfo(RegexpInfo::kBackrefMax));
  AppendNumber(result, "namecount", regexp.GetInfo(RegexpInfo::kNameCount));
  AppendNumber(result, "size", regexp.GetInfo(RegexpInfo::kSize));
  AppendNumber(result, "studysize", regexp.GetInfo(RegexpInfo::kJitSize));
  return true;
}

}  // namespace regexps
