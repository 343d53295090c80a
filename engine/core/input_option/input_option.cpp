/*
 * Looks an option up in the request's "input" scope; a missing scope gives an empty pointer, which
 * the public calls turn into false or empty text.
 */
#include "engine/core/input_option/input_option.h"

#include "engine/core/request/ghttp_request.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

namespace {

// Never strict: a missing option is an ordinary case, not an error.
constexpr int kNeverStrict = -1;

refptr<ZenItem> FindInputOption(GHttpRequest& request, const char* name) {
  GScope* input = request.FindScope("input", nullptr);
  return input ? input->GetVariable(name, kNeverStrict) : refptr<ZenItem>();
}

}  // namespace

bool HasInputOption(GHttpRequest& request, const char* name) { return FindInputOption(request, name) != nullptr; }

// An option given with empty text also reads as ""; only HasInputOption tells the two apart.
GStr InputOption(GHttpRequest& request, const char* name) {
  const refptr<ZenItem> value = FindInputOption(request, name);
  return value ? GStr(value->GetString()) : GStr();
}
