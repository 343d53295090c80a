// "$[name]" references replaced by the variables of one scope, encoded for
// their output context; nothing else in the text is evaluated, so text from
// users can be substituted into safely.
#include <cstring>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/funcs/codecs/codec_handlers.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace codecs {
namespace {

constexpr char kFunction[] = "safe_expand";
constexpr int kLenient = -1;  // a missing variable reads as null, not as an error

[[noreturn]] void Raise(char letter, int number, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  const refptr<GErrMsg> error = new GErrMsg(letter, number);
  for (const auto& [name, text] : attributes) error->SetAttr(name, text, true);
  throw new GFuncExc(error.get());
}

GScope& FindScope(const char* name) {
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  GStr lower = name;
  lower.MakeLower();
  GScope* scope = request ? request->GetScopeStack().FindScope(lower.c_str(), nullptr) : nullptr;
  if (!scope) Raise('D', 2, {{"func", kFunction}, {"scope", name}});
  return *scope;
}

// The variable's text, encoded unless `encoding` is none.
GStr VariableText(GScope& scope, const char* scope_name, GStr name, int encoding) {
  name.Trim();
  GStr lower = name;
  lower.MakeLower();
  const refptr<ZenItem> variable = scope.GetVariable(lower.c_str(), kLenient);
  if (!variable) Raise('S', 41, {{"func", kFunction}, {"scope", scope_name}, {"var", name.c_str()}});
  if (encoding == ZEN_ENCODE_NONE) return variable->GetString();
  ZenItem copy(*variable);
  copy.Encode(encoding);
  return copy.GetString();
}

}  // namespace

// The scope (default ".", the current one) and the quoting word (default
// "none") are checked before any text is read. A backslash before "$[" keeps
// it as written.
bool SafeExpand(ZenItem& result, const PositionalArguments& arguments) {
  const char* scope_name = arguments.Count() > 1 ? arguments[1].GetString() : ".";
  const char* quoting = arguments.Count() > 2 ? arguments[2].GetString() : "none";
  GScope& scope = FindScope(scope_name);
  const int encoding = ZenEncodingFromName(quoting);
  if (encoding < 0) Raise('S', 40, {{"func", kFunction}, {"quoting", quoting}});

  const GStr text = arguments[0].GetString();
  const char* all = text.c_str();
  GStr out;
  for (const char* from = all;;) {
    const char* reference = strstr(from, "$[");
    if (!reference) {
      out += from;
      break;
    }
    if (reference > from && reference[-1] == '\\') {
      out.Append(from, static_cast<int>(reference - 1 - from));
      out += "$[";
      from = reference + 2;
      continue;
    }
    out.Append(from, static_cast<int>(reference - from));
    const int closing = FindClosing(reference + 1);
    if (closing <= 0) Raise('S', 3, {{"pair", "["}});
    out += VariableText(scope, scope_name, GStr(reference + 2, closing - 1), encoding);
    from = reference + 1 + closing + 1;
  }
  result.SetString(out.c_str(), out.GetLength());
  // Text quoted for HTML is written into a page as it is, not quoted again;
  // it holds no quote, so it is safe in the other contexts too.
  if (encoding == ZEN_ENCODE_HTML) result.GetValue()->SetEncoded(true);
  return true;
}

}  // namespace codecs
