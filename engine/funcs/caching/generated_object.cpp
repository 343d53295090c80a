// The object being generated: what it depends on, whether and until when
// its output may be kept.
#include <cstring>
#include <string>

#include "engine/funcs/caching/cache_handlers.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/values/numbers/number_text.h"

namespace caching {
namespace {

// Names in a text are separated by these; ";" belongs to a name.
constexpr char kNameSeparators[] = ", \t\n\r";

}  // namespace

// Before generation starts the thread keeps the names for it.
bool CacheDeps(ZenItem& result, const PositionalArguments& arguments) {
  GThread* thread = requests::CurrentThread();
  const std::string names = arguments[0].GetString();
  for (size_t start = names.find_first_not_of(kNameSeparators); thread && start != std::string::npos;) {
    const size_t end = names.find_first_of(kNameSeparators, start);
    const std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    thread->AddDependency(name.c_str(), nullptr, CachedObject::Create);
    start = end == std::string::npos ? end : names.find_first_not_of(kNameSeparators, end);
  }
  result.SetUndef();
  return true;
}

bool CacheCacheable(ZenItem& result, const PositionalArguments& arguments) {
  GThread* thread = requests::CurrentThread();
  GCacheObj* generator = thread ? thread->GetGenerator() : nullptr;
  if (!generator) {
    result.SetUndef();
    return true;
  }
  const int previous = generator->GetLoadState();
  if (arguments.Count() > 0) {
    const ZenItem& value = arguments[0];
    thread->SetCacheable(value.GetType() == ZEN_BOOL ? (value.GetBool() ? 1 : 0) : ToInt32(value.GetNumber()));
  }
  result.SetNumber(previous, 0);
  return true;
}

bool CacheExpires(ZenItem& result, const PositionalArguments& arguments) {
  GThread* thread = requests::CurrentThread();
  if (thread && arguments[0].GetDateTime()) thread->SetExpires(*arguments[0].GetDateTime());
  result.SetUndef();
  return true;
}

}  // namespace caching
