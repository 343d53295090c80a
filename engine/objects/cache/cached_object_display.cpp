// The system-information page of one cached object: its facts, what it
// uses, the tree of its users, its run and refresh figures and a stored
// load failure. Every text that comes from outside (names, files, tags,
// error texts, SQL) is escaped; names in links are URL-encoded.
#include <algorithm>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/profile_display.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/errors/db_error_record.h"
#include "engine/objects/cache/cached_object.h"

namespace {

constexpr const char* kCacheableTexts[] = {"false", "true", "manual"};

// Takes a copy because UrlEncode changes its argument in place; the caller still needs the plain
// name for the link's text.
GStr Encoded(GStr text) {
  UrlEncode(text);
  return text;
}

// `text` escaped for the page's "<pre>" block, its line breaks kept.
GStr EscapedLines(const GStr& text) {
  GStr escaped;
  int start = 0;
  // Each pass emits the text before one line feed; what follows the last feed is added after the
  // loop. For "a<\nb" the first feed is at 2, so the loop emits the escaped "a<" and a feed, and
  // "b" comes from the tail.
  for (int end = text.Find('\n'); end >= 0; start = end + 1, end = text.Find('\n', start)) {
    escaped += EscapedHtml(text.Mid(start, end - start));
    escaped += "\n";
  }
  escaped += EscapedHtml(text.Mid(start));
  return escaped;
}

// The link to an object's own page.
GStr PageLink(const GStr& script, const GStr& name) {
  // The name appears twice, URL-encoded in the query and HTML-escaped as the visible text. The
  // script goes in as it is, so callers must pass it already escaped, as EscapedScriptName returns
  // it.
  return GStr::Format("<a href=\"%s/sysinfo/cache.txt?object=%s\">%s</a>", script.c_str(), Encoded(name).c_str(),
                      EscapedHtml(name).c_str());
}

}  // namespace

// The body and "<pre>" elements are left open on return, so that an override can append its block
// to the same preformatted text.
GStr CachedObject::Display(GHttpRequest& request) {
  const GStr script = EscapedScriptName(request);
  const GStr name = EscapedHtml(name_);
  GStr page = SysinfoHead(GStr::Format("Sysinfo, Cache: %s", name.c_str()), SysinfoCellAlignment::kTop);
  page.AppendFormat(
      "<body bgcolor=\"#ffffff\"><h1><a href=\"%s/sysinfo\">Sysinfo</a>, <a href=\"%s/sysinfo/cache.txt\">Cache</a>: "
      "%s</h1>\n<pre>\n",
      script.c_str(), script.c_str(), name.c_str());
  const int cacheable = cacheable_.load();
  // SetCacheable stores any number unchecked, so a state outside 0 to 2 is shown as "true" instead
  // of indexing past the table.
  page.AppendFormat("%-20s%s\n", "Cacheable:", kCacheableTexts[cacheable >= 0 && cacheable <= 2 ? cacheable : 1]);
  if (!file_.IsEmpty()) page.AppendFormat("%-20s%s\n", "Physical file:", EscapedHtml(file_).c_str());
  const GStr etags = GetETags();
  if (!etags.IsEmpty()) page.AppendFormat("%-20s%s\n", "ETags:", EscapedHtml(etags).c_str());

  page += "\nUses:\n";
  const GStr uses = GetUses();
  int position = 0;
  for (GStr used = uses.Tokenize("\n", position); !used.IsEmpty(); used = uses.Tokenize("\n", position)) {
    page.AppendFormat("  %s\n", PageLink(script, used).c_str());
  }
  page += "\nUsed by:\n";
  std::vector<const CachedObject*> path;
  DisplayUsers(request, 1, path, page);

  page += "\n";
  page += FormatProfile(*this, true, true);
  page += DisplayRefreshStats(true);
  // The flag is read without the object lock; DisplayException looks again under it and returns an
  // empty text when the failure has been dropped meanwhile.
  if (HasException()) page += DisplayException();
  return page;
}

// The path holds only the objects between the page's object and this one, not all those printed.
// If B and C use A and D uses both, D is listed under B and again under C, but A is never listed
// below itself.
void CachedObject::DisplayUsers(GHttpRequest& request, int depth, std::vector<const CachedObject*>& path,
                                GStr& page) {
  path.push_back(this);
  const GStr script = EscapedScriptName(request);
  // The list holds references, so a user stays alive while its own users are printed and its raw
  // pointer stands in the path.
  for (const refptr<CachedObject>& user : GetUsers()) {
    if (std::find(path.begin(), path.end(), user.get()) != path.end()) continue;  // a cycle
    page.AppendFormat("%*s%s\n", depth * 2, "", PageLink(script, user->name_).c_str());
    user->DisplayUsers(request, depth + 1, path, page);
  }
  path.pop_back();
}

GStr CachedObject::DisplayException() {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!exception_) return GStr();
  const GStr heading =
      GStr::Format("### Exception '%s' detected in object ###\n", ExceptionClassName(*exception_).c_str());
  // The heading ends with a line feed, which the rule's width must not count.
  GStr rule('#', heading.GetLength() - 1);
  rule += "\n";
  GStr block = "\n";
  block += rule;
  block += heading;
  block += EscapedLines(exception_->GetText());
  block += "\n";
  block += EscapedLines(exception_->GetStackText());
  if (auto* sql = dynamic_cast<GSQLExc*>(exception_.get()); sql && sql->GetRecord()) {
    DBErrorRecord& record = *sql->GetRecord();
    block.AppendFormat("ODBC operation %s failed with error %s in context '%s':\n%s",
                       EscapedHtml(record.GetOperation()).c_str(), EscapedHtml(record.GetStatus()).c_str(),
                       EscapedHtml(record.GetContext()).c_str(), EscapedLines(record.GetMessageText()).c_str());
    const GStr last_sql = record.GetLastSql();
    if (!last_sql.IsEmpty()) {
      block += "\nLast SQL statement:\n";
      block += EscapedLines(last_sql);
    }
    block += "\n";
  }
  // "###", blanks and "###" as long as the heading, "--END--" in its middle.
  GStr end('#', 3);
  // The closing line gets the rule's width: 3 + (length - 7) + 3 is length - 1. A seven-letter
  // class name makes the heading 47 long with its feed, so 40 blanks give 46 characters and
  // "--END--" starts at (46 - 7) / 2 = 19.
  end += GStr(' ', heading.GetLength() - 7);
  end += "###";
  constexpr char kEnd[] = "--END--";
  const int middle = (end.GetLength() - 7) / 2;
  for (int i = 0; i < 7; ++i) end.SetAt(middle + i, kEnd[i]);
  block += end;
  block += "\n";
  block += rule;
  return block;
}
