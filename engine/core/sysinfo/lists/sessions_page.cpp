/*
 * Shows either the table of all sessions or the page of one. ShowSessionsPage reads the clock once
 * and passes that time on, so the sort order, the idle times and the times left on a page agree
 * with each other. Each row of the table links back to the same address with the session's id,
 * which then selects DisplaySession. The rows are ordered through CompareSessions, which applies
 * the sort letters one after the other.
 */
#include "engine/core/sysinfo/lists/sessions_page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/session/session_manager.h"
#include "engine/core/sysinfo/lists/scope_page.h"
#include "engine/core/sysinfo/lists/sort_letters.h"
#include "engine/core/input_option/input_option.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gtime.h"

namespace {

// Reduces a 64-bit difference to -1, 0 or 1. Narrowing it to int instead could lose the sign or
// the whole value: 4294967296 would become 0.
int Sign(int64_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Compares one column in its ascending order. The texts compare byte by byte, so upper-case
// letters come before lower-case ones: "Zoe" before "adam".
int CompareColumn(GSession& a, GSession& b, char letter, int64_t now) {
  switch (letter) {
    case 'c': return Sign(a.GetCreated() - b.GetCreated());
    // The operands are swapped because a later use means a shorter idle time: with `now` at 100, a
    // used at 90 (idle 10) and b at 40 (idle 60), 40 - 90 gives -1 and a comes first.
    case 'l': return Sign(b.GetLastUsed() - a.GetLastUsed());  // the shortest idle time first
    // Widened before the subtraction, so that it cannot overflow an int.
    case 'r': return Sign(int64_t{a.GetRequestCount()} - b.GetRequestCount());
    case 't': return Sign(a.GetTimeLeft(now) - b.GetTimeLeft(now));
    case 'i': return std::strcmp(a.GetId().c_str(), b.GetId().c_str());
    case 'h': return std::strcmp(a.GetHost().c_str(), b.GetHost().c_str());
    case 'u': return std::strcmp(a.GetLogin().c_str(), b.GetLogin().c_str());
    default: return 0;
  }
}

GStr Minutes(int64_t time) { return GTime(time).Format("%Y-%m-%d %H:%M"); }

// A session used after `now` was read would have a negative idle time; it counts as 0.
GStr IdleTime(GSession& session, int64_t now) {
  return FormatDuration(std::max<int64_t>(0, now - session.GetLastUsed()));
}

// Only a negative rest counts as expired; exactly 0 is still shown as a duration.
GStr TimeLeft(GSession& session, int64_t now) {
  const int64_t left = session.GetTimeLeft(now);
  return left < 0 ? GStr("*expired*") : FormatDuration(left);
}

void WriteList(GHttpRequest& request, SessionManager& manager, int64_t now) {
  BeginSysinfoTablePage(request, "Sysinfo: Sessions", "Sessions");
  request.WriteString(
      GStr::Format("  Hash has %zu entries in %zu buckets.\n", manager.GetSize(), manager.GetBucketCount()));
  request.WriteString(GStr::Format("<pre>\n%-8s %3d\n%-8s %3d\n</pre>\n", "Active:", manager.GetActiveCount(),
                                   "Peak:", manager.GetPeakCount()));
  const GStr sort = ReadSortLetters(request, "l");
  request.WriteString("<table cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
  for (const auto& [label, letter] : {std::pair{"ID", 'i'}, std::pair{"User", 'u'}, std::pair{"Host", 'h'},
                                      std::pair{"Reqs", 'r'}, std::pair{"Created", 'c'}, std::pair{"Idle", 'l'},
                                      std::pair{"TTL", 't'}}) {
    request.WriteString(GStr::Format("<th>%s</th>", SortLink(label, letter, sort.c_str(), "").c_str()));
  }
  request.WriteString("</tr>\n");
  // The vector holds a counted reference to each session, so they stay alive until the rows are
  // written, even if the manager drops one meanwhile.
  std::vector<refptr<GSession>> sessions = manager.GetAll();
  // The stable sort keeps sessions that are equal under all the letters in the order GetAll gave
  // them. With "uL" the rows go by login, and within one login the longest idle session comes
  // first.
  std::stable_sort(sessions.begin(), sessions.end(), [&](const refptr<GSession>& a, const refptr<GSession>& b) {
    return CompareSessions(*a, *b, sort.c_str(), now) < 0;
  });
  const GStr url = EscapedHtml(request.GetURL(false));
  for (const refptr<GSession>& session : sessions) {
    const GStr id = EscapedHtml(GStr(session->GetId().c_str()));
    request.WriteString(GStr::Format(
        "<tr><td><a href=\"%s?id=%s\">%s</a></td><td>%s</td><td>%s</td><td align=\"right\">%d</td><td>%s</td>"
        "<td align=\"right\">%s</td><td align=\"right\">%s</td></tr>\n",
        url.c_str(), id.c_str(), id.c_str(), EscapedHtml(session->GetLogin()).c_str(),
        EscapedHtml(session->GetHost()).c_str(), session->GetRequestCount(), Minutes(session->GetCreated()).c_str(),
        IdleTime(*session, now).c_str(), TimeLeft(*session, now).c_str()));
  }
  request.WriteString("</table>\n<br>\n<hr></body></html>\n");
}

}  // namespace

// Binds the two sessions and the time, so that CompareBySortLetters only has to supply letters.
// For "Rl" it asks for 'r' and turns the answer round, so more requests come first; when that
// gives 0, 'l' decides for the shorter idle time.
int CompareSessions(GSession& a, GSession& b, const char* sort, int64_t now) {
  return CompareBySortLetters(sort, [&](char letter) { return CompareColumn(a, b, letter, now); });
}

void DisplaySession(GHttpRequest& request, GSession& session, int64_t now) {
  const GStr id = EscapedHtml(GStr(session.GetId().c_str()));
  const GStr script = EscapedScriptName(request);
  const GStr login = session.GetLogin();
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(GStr::Format(
      "<html><head><title>Sysinfo: Session %s</title></head>\n<body bgcolor=\"#ffffff\"><h1><a "
      "href=\"%s/sysinfo\">Sysinfo</a>: <a href=\"%s/sysinfo/session\">Session</a> %s</h1>\n",
      id.c_str(), script.c_str(), script.c_str(), id.c_str()));
  GStr facts = "<pre>\n";
  // A session without a login shows "-".
  facts += GStr::Format("%-20s %s\n", "User:", login.IsEmpty() ? "-" : EscapedHtml(login).c_str());
  facts += GStr::Format("%-20s %s\n", "Host:", EscapedHtml(session.GetHost()).c_str());
  facts += GStr::Format("%-20s %s\n", "Created:", Minutes(session.GetCreated()).c_str());
  facts += GStr::Format("%-20s %s (%s ago)\n", "Last used:", Minutes(session.GetLastUsed()).c_str(),
                        IdleTime(session, now).c_str());
  facts += GStr::Format("%-20s %d\n", "Requests:", session.GetRequestCount());
  facts += "</pre>\n<h3>Session scope</h3>\n";
  request.WriteString(facts);
  // Without a page of its own: the scope's list goes under the heading just written, and the next
  // line ends the page.
  DisplayScope(request, session.Scope(), false);
  request.WriteString("<hr></body></html>\n");
}

void ShowSessionsPage(GHttpRequest& request, std::string_view) {
  TraceScope trace("GSessionManager::Display");
  GGlobal& global = SysinfoApplication();
  const int64_t now = global.GetClock();
  SessionManager* manager = SessionManager::Of(global);
  if (manager == nullptr) {
    BeginSysinfoTablePage(request, "Sysinfo: Sessions", "Sessions");
    request.WriteString("No session manager.\n<hr></body></html>\n");
    return;
  }
  const GStr id = InputOption(request, "id");
  if (!id.IsEmpty()) {
    // An id that finds no session is no error: control falls through to the list. The reference
    // held here keeps a found session alive while its page is written.
    if (refptr<GSession> session = manager->Find(id.c_str(), SessionManager::kNoTouch)) {
      DisplaySession(request, *session, now);
      return;
    }
  }
  WriteList(request, *manager, now);
}
