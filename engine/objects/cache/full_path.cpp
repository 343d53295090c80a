/*
 * Turns a path named by a page into a normalised path below the source directory and, when such a
 * directory is set, into a physical path as well. The walk starts from the root or from the base's
 * directory and then applies the segments one by one.
 */
#include "engine/objects/cache/full_path.h"

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/values/host/page_part_view.h"
#include "engine/values/host/values_thread.h"

namespace {

[[noreturn]] void ThrowRelativePathError(const char* path) {
  const refptr<GErrMsg> error = new GErrMsg('S', 30);
  error->SetAttr("relpath", path);
  throw new GFuncExc(error.get());
}

GStr GeneratedModelName() {
  ValuesThread* thread = CurrentValuesThread();
  PagePartView* part = thread ? thread->GetPagePart() : nullptr;
  if (!part) ThrowAssertion("ppart!=NULL", "cache", __LINE__);
  return part->GetModelName();
}

}  // namespace

FullPath MakeFullPath(const char* path, const char* base) {
  GStr rest(path);
  rest.Replace('\\', '/');
  GStr result;
  if (rest.c_str()[0] == '/') {
    rest = rest.Mid(1);
  } else {
    const GStr from = base ? GStr(base) : GeneratedModelName();
    if (from.c_str()[0] != '/') ThrowRelativePathError(path);
    // A base of "/shop/main/page" leaves "/shop/main"; with the path "../inc/a" the loop below
    // goes up to "/shop" and ends at "/shop/inc/a".
    result = from.Left(from.ReverseFind('/'));
  }
  int position = 0;
  for (;;) {
    const int slash = rest.Find('/', position);
    // A length of -1 takes the rest of the text as the last segment.
    const GStr segment = rest.Mid(position, slash < 0 ? -1 : slash - position);
    if (segment == "..") {
      const int last = result.ReverseFind('/');
      // An empty result has no slash left, so this ".." would climb above the root.
      if (last < 0) ThrowRelativePathError(path);
      result = result.Left(last);
    } else if (!segment.IsEmpty() && segment != ".") {
      result += "/";
      result += segment;
    }
    if (slash < 0) break;
    position = slash + 1;
  }
  FullPath full;
  full.url = result;
  const GStr source = CacheEnv().SourceDirectory();
  if (!source.IsEmpty()) {
    full.physical = source;
    full.physical += result;
  }
  return full;
}
