// The body of the page "Sysinfo: Server Cache": the objects in one of three
// views (normal, profiling, refreshes), filtered by the "match" input and
// sorted by the "sort" input. The page's frame, its flush form and the flush
// itself belong to the caller. Names, the match text and expiry texts are
// escaped; in links they are URL-encoded.
#include <strings.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/core/input_option/input_option.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/profile_display.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gtime.h"
#include "engine/objects/cache/display_order.h"
#include "engine/objects/cache/engine_cache.h"

namespace {

enum class View { kNormal, kProfiling, kRefreshes };

// Only the first four letters count, in any case, so the "prof" and "refresh" of the page's links
// are both recognised; null or other text falls back to the normal view.
View ViewOf(const char* show) {
  if (show && strncasecmp(show, "prof", 4) == 0) return View::kProfiling;
  if (show && strncasecmp(show, "refr", 4) == 0) return View::kRefreshes;
  return View::kNormal;
}

// Takes its text by value because UrlEncode works in place; the caller's string stays as it was.
GStr Encoded(GStr text) {
  UrlEncode(text);
  return text;
}

// The page's "match" input compiled; none when it is empty, or (after the
// error line) when it does not compile.
std::optional<ZenRegexp> CompileMatch(const GStr& match, GStr& page) {
  if (match.IsEmpty()) return std::nullopt;
  ZenRegexp regexp;
  try {
    regexp.Compile(match.c_str(), "");
  } catch (GFatalExc* raised) {
    // The exception arrives as a pointer, so this takes ownership and frees it on return. The
    // caller then gets no pattern and shows every object below the error line.
    std::unique_ptr<GFatalExc> failed(raised);
    failed->Uncount();
    const ErrorAttribute* reason = failed->GetError() ? failed->GetError()->Attributes().Find("error") : nullptr;
    page.AppendFormat("[Error in match argument: %s]\n\n", EscapedHtml(reason ? reason->text : GStr()).c_str());
    return std::nullopt;
  }
  return regexp;
}

// Both texts go into the links as they stand, so url must already be HTML-escaped and match
// URL-encoded. The links carry the match text, so a change of view keeps the filter, but they do
// not carry the sort letters.
GStr ModeLine(View view, const GStr& url, const GStr& match) {
  const char* u = url.c_str();
  const char* m = match.c_str();
  switch (view) {
    case View::kProfiling:
      return GStr::Format("<a href=\"%s?match=%s&show=normal\">normal</a>, <b>profiling</b>, "
                          "<a href=\"%s?match=%s&show=refresh\">refreshes</a> <br>\n",
                          u, m, u, m);
    case View::kRefreshes:
      return GStr::Format("<a href=\"%s?match=%s&show=normal\">normal</a>, "
                          "<a href=\"%s?match=%s&show=prof\">profiling</a>, <b>refreshes</b>, <br>\n",
                          u, m, u, m);
    default:
      return GStr::Format("<b>normal</b>, <a href=\"%s?match=%s&show=prof\">profiling</a>, "
                          "<a href=\"%s?match=%s&show=refresh\">refreshes</a> <br>\n",
                          u, m, u, m);
  }
}

// The column links carry the text in more along, so that the filter survives a change of order; it
// is added only when the pattern compiled. The profiling and refresh views also add show to stay
// in their view: a match of abc under profiling gives "&match=abc&show=prof".
GStr TableHead(View view, const GStr& sort, bool filtered, const GStr& match) {
  const char* letters = sort.c_str();
  if (view == View::kNormal) {
    const GStr more = filtered ? GStr::Format("&match=%s", match.c_str()) : GStr();
    return GStr::Format(
        "<br/><small>(RC = Reference Count, D = Dirty, E = Expired)</small><br/>"
        "<br><table cellspacing=\"0\" cellpadding=\"2\">\n"
        "<tr><th>RC</th><th>%s</th><th>D E</th><th>%s</th><th>%s</th><th>%s</th></tr>\n",
        SortLink("Type", 't', letters, more).c_str(), SortLink("Name", 'n', letters, more).c_str(),
        SortLink("Modified", 'm', letters, more).c_str(), SortLink("Expires", 'e', letters, more).c_str());
  }
  const char* show = view == View::kProfiling ? "prof" : "refresh";
  const GStr more =
      filtered ? GStr::Format("&match=%s&show=%s", match.c_str(), show) : GStr::Format("&show=%s", show);
  GStr head = GStr::Format("<br/><table cellspacing=\"0\" cellpadding=\"2\">\n<tr><th>%s</th>",
                           SortLink("Name", 'n', letters, more).c_str());
  head += view == View::kProfiling ? FormatProfileSortHeader(letters, more, true)
                                   : CachedObject::DisplayRefreshHeader(letters, more);
  return head;
}

// "D", blank, "E" (blanks for what does not hold); "M" first for manual
// objects; "n/c" for objects that are not cacheable. Then "!" for a stored
// load failure.
GStr StateCell(CachedObject& object) {
  // The result has four characters in every case, which the monospaced cell in Row lines up. A
  // dirty and expired object gives "D E ", a dirty manual one "MD  ", and an uncacheable one with
  // a stored failure "n/c!".
  GStr state;
  const int cacheable = object.GetLoadState();
  if (cacheable == GCacheObj::kNotCacheable) {
    state = "n/c";
  } else {
    state += cacheable == GCacheObj::kManual ? 'M' : (object.IsDirty() ? 'D' : ' ');
    state += cacheable == GCacheObj::kManual ? (object.IsDirty() ? 'D' : ' ') : ' ';
    state += object.IsExpired() ? 'E' : ' ';
  }
  state += object.HasException() ? '!' : ' ';
  return state;
}

// The name is URL-encoded for the link's address and HTML-escaped for its visible text, since each
// place has its own special characters.
GStr Row(View view, CachedObject& object, const GStr& url) {
  const GStr name = EscapedHtml(object.GetName());
  const GStr link = GStr::Format("<a href=\"%s?object=%s\">%s</a>", url.c_str(), Encoded(object.GetName()).c_str(),
                                 name.c_str());
  if (view == View::kNormal) {
    // The reference count includes the one that the rows in Display hold while drawing, besides
    // the map's own.
    return GStr::Format(
        "<tr><td align=\"right\">%d</td><td>%s</td><td style=\"white-space: pre; font-family: monospace;\">%s</td>"
        "<td>%s</td><td>%s</td><td>%s</td></tr>\n",
        object.RefCount(), EscapedHtml(object.GetClassName()).c_str(), StateCell(object).c_str(), link.c_str(),
        GTime(object.GetChangedTime()).Format("%Y-%m-%d %H:%M:%S").c_str(),
        EscapedHtml(object.GetExpiresText()).c_str());
  }
  GStr row = GStr::Format("<tr><td>%s</td>", link.c_str());
  row += view == View::kProfiling ? FormatProfile(object, false, true) : object.DisplayRefreshStats(false);
  return row;
}

}  // namespace

// Works in two locked stretches. The first only reads the table's size; reading the inputs and
// compiling the pattern follow without the mutex, and the second covers filtering, sorting and
// drawing. Objects may come or go in between, so the count in the first line can differ from the
// rows shown.
GStr EngineCache::Display(GHttpRequest& request, const char* show) {
  const View view = ViewOf(show);
  const GStr url = EscapedHtml(request.GetURL(false));
  GStr page;
  {
    Lock lock(*this, __LINE__);
    page.AppendFormat("Hash has %d entries in %d buckets.<br>\n", static_cast<int>(objects_.size()),
                      static_cast<int>(objects_.bucket_count()));
  }
  const GStr match_text = InputOption(request, "match");
  const std::optional<ZenRegexp> match = CompileMatch(match_text, page);
  const GStr encoded_match = Encoded(match_text);
  const GStr sort = ReadSortLetters(request, "n");

  page += "Display mode: ";
  page += ModeLine(view, url, encoded_match);

  Lock lock(*this, __LINE__);
  // CompareForDisplay reads the letters from thread storage, so they must be in place before the
  // sort.
  SetDisplaySortLetters(sort);
  std::vector<refptr<CachedObject>> rows;
  MatchData data = match ? MakeMatchData(*match) : nullptr;
  for (const refptr<CachedObject>& object : Snapshot()) {
    const GStr name = object->GetName();
    // Without a pattern every object passes; with one, a result of 0 or more counts as found.
    if (!match || match->Match(name.c_str(), name.GetLength(), 0, data.get()) >= 0) rows.push_back(object);
  }
  // std::sort asks whether a goes before b, while CompareForDisplay tells whether its first
  // argument comes after its second; swapping the arguments turns one question into the other.
  std::sort(rows.begin(), rows.end(),
            [](const refptr<CachedObject>& a, const refptr<CachedObject>& b) { return CompareForDisplay(*b, *a); });
  if (match) {
    page.AppendFormat("<br/>Showing %d entries matching '%s'", static_cast<int>(rows.size()),
                      EscapedHtml(match_text).c_str());
  }
  page += TableHead(view, sort, match.has_value(), encoded_match);
  for (const refptr<CachedObject>& object : rows) page += Row(view, *object, url);
  page += "</table>\n<br>\n";
  return page;
}
