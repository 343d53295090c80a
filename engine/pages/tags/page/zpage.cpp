// zpage: the page's options (set while it is parsed) and its caching,
// compression and log settings (applied each time it runs).
#include <climits>
#include <cmath>
#include <string_view>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/page/page_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;
// Runs of these count as one break, so "a, ,b" gives two names and no empty one.
constexpr char kDepsSeparators[] = ", \t\n\r";

// "true" or "false" (exact case) as a page option; empty leaves it.
enum class OptionValue { kEmpty, kTrue, kFalse, kInvalid };

// The comparison is exact, so "True" or " true" comes out as kInvalid, not as a boolean.
OptionValue ReadOption(const GStr& value) {
  if (value.IsEmpty()) return OptionValue::kEmpty;
  if (value == "true") return OptionValue::kTrue;
  if (value == "false") return OptionValue::kFalse;
  return OptionValue::kInvalid;
}

// kEmpty and kInvalid match neither line, so the option keeps what it had, including a value set
// by an earlier zpage of the same tree.
void SetTriState(PageOption& option, OptionValue value) {
  if (value == OptionValue::kTrue) option = PageOption::kOn;
  if (value == OptionValue::kFalse) option = PageOption::kOff;
}

void SetFlag(bool& option, OptionValue value) {
  if (value == OptionValue::kTrue) option = true;
  if (value == OptionValue::kFalse) option = false;
}

// A number as an int, saturated at the int range (NaN: 0).
int32_t SaturatedInt(double number) {
  // NaN compares false with both limits and would reach the cast, so it is taken out first.
  if (std::isnan(number)) return 0;
  // The limits are tested before the cast because converting a double outside the int range is
  // undefined: 3e9 gives 2147483647, while 499.9 passes both tests and is cut to 499.
  if (number >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (number <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(number);
}

}  // namespace

void ZPage::SetAttribute(const GStr& name, const GStr& value) {
  GPageTree& tree = GetTree();
  const OptionValue option = ReadOption(value);
  // Called before the field is stored, so a refused value changes neither the field nor the tree.
  // Only the four boolean attributes call it; for the others, kInvalid in `option` means nothing.
  const auto require_boolean = [&](const char* shown) {
    if (option == OptionValue::kInvalid) {
      ThrowTagError(GStr::Format("attribute '%s' must have value 'true' or 'false'", shown));
    }
  };
  if (IsNamed(name, "strict")) {
    require_boolean("strict");
    SetField(kStrict, value);
    SetTriState(tree.strict_scopes, option);
  } else if (IsNamed(name, "strict_input")) {
    require_boolean("strict_input");
    SetField(kStrictInput, value);
    SetTriState(tree.strict_input, option);
  } else if (IsNamed(name, "async_postdata")) {
    require_boolean("async_postdata");
    SetField(kAsyncPostData, value);
    SetFlag(tree.async_post_data, option);
  } else if (IsNamed(name, "etag") || IsNamed(name, "etags")) {
    // The message says 'etags' whichever of the two spellings was written.
    require_boolean("etags");
    SetField(kETag, value);
    SetFlag(tree.etags, option);
  } else if (!SetFieldByName(name, value, kExpires, kFieldCount)) {
    // Reached when the name is none of this class's fields. The four tree options are matched
    // above because storing their fields by name alone would leave the tree unset.
    ZTag::SetAttribute(name, value);
  }
}

void ZPage::Read(PartReader& in) {
  ZTag::Read(in);
  GPageTree& tree = GetTree();
  // The fields just read are replayed onto the tree, since SetAttribute does not run here. A value
  // that is not a boolean is passed over without an error.
  SetTriState(tree.strict_scopes, ReadOption(Field(kStrict)));
  SetTriState(tree.strict_input, ReadOption(Field(kStrictInput)));
  if (ReadOption(Field(kAsyncPostData)) == OptionValue::kTrue) tree.async_post_data = true;
  if (ReadOption(Field(kETag)) == OptionValue::kTrue) tree.etags = true;
}

void ZPage::GenerateOutput(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  const GStr deps = Field(kDeps).IsEmpty() ? GStr() : ExpandText(request, Field(kDeps), kNoQuoting, false);
  if (!Field(kExpires).IsEmpty()) {
    const ZenItem expires = EvalAttribute(request, Field(kExpires), ZEN_DATETIME);
    // An expression that yields no datetime leaves the thread's expiry as it was.
    if (thread && expires.GetDateTime()) thread->SetExpires(*expires.GetDateTime());
  }
  if (!Field(kDeps).IsEmpty() && thread) {
    // A view into `deps`, which must therefore stay alive and unchanged through the loop.
    const std::string_view text = deps.view();
    for (size_t start = text.find_first_not_of(kDepsSeparators); start != std::string_view::npos;) {
      // The last name has no separator after it, so npos is brought down to the text's size. For
      // "product, category" the first pass takes 0 to 7, the second starts at 9 and ends at 17,
      // and the next search finds nothing.
      const size_t end = std::min(text.find_first_of(kDepsSeparators, start), text.size());
      thread->AddDependency(GStr(text.substr(start, end - start)).c_str(), nullptr, &CachedObject::Create);
      start = text.find_first_not_of(kDepsSeparators, end);
    }
  }
  if (!Field(kCacheable).IsEmpty()) ApplyCacheable(request);
  if (!Field(kCompression).IsEmpty()) {
    const GStr& compression = Field(kCompression);
    // The two written words are decided without evaluation; any other text, "True" included, goes
    // to EvalBool.
    const bool on = compression == "true" || (compression != "false" && EvalBool(request, compression));
    request.GetOutput().SetCompression(on ? 1 : -1);
  }
  if (!Field(kLogTag).IsEmpty()) request.SetLogTag(ExpandText(request, Field(kLogTag), kNoQuoting, false));
  if (!Field(kETagTimeout).IsEmpty()) {
    const ZenItem timeout = EvalAttribute(request, Field(kETagTimeout), ZEN_NUMBER);
    ResponseOutput& output = request.GetOutput();
    // Hands the present on/off state back so that only the timeout changes; the state is read
    // after cacheable was applied above.
    output.SetETagSupport(output.IsETagOn(), SaturatedInt(timeout.GetNumber()));
  }
}

void ZPage::ApplyCacheable(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  const GStr& cacheable = Field(kCacheable);
  // Without a thread the mode is dropped, but the branches below still switch the entity tag off.
  const auto set = [&](int mode) {
    if (thread) thread->SetCacheable(mode);
  };
  if (cacheable == "false") {
    set(GCacheObj::kNotCacheable);
    request.GetOutput().SwitchETagOff();
    // Only the written word "false" clashes with etags="true"; an expression that comes out false
    // takes the last branch and switches the entity tag off without an error.
    if (Field(kETag) == "true") ThrowTagError("no sense having cacheable=\"false\" and etags=\"true\" simultaneously");
  } else if (cacheable == "true") {
    set(GCacheObj::kCacheable);
  } else if (cacheable == "manual") {
    set(GCacheObj::kManual);
  } else if (EvalBool(request, cacheable)) {
    set(GCacheObj::kCacheable);
  } else {
    set(GCacheObj::kNotCacheable);
    request.GetOutput().SwitchETagOff();
  }
}
