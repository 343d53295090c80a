// The system-information pages of the sessions ("/session"): the list of
// every session the manager keeps (destroyed ones until the collection
// removes them), and the page of one session with its scope.
#pragma once

#include <cstdint>
#include <string_view>

class GHttpRequest;
class GSession;

// With the option "id" naming a kept session, that session's page; else
// the list sorted by the "sort" option ("l" when none): 'i' id, 'u' login,
// 'h' host, 'r' requests, 'c' created, 'l' idle time, 't' time left; a
// lower-case letter lists what the column shows in ascending order, an
// upper-case one descending.
void ShowSessionsPage(GHttpRequest& request, std::string_view rest);

// The page of one session: its facts and its scope.
void DisplaySession(GHttpRequest& request, GSession& session, int64_t now);

// Below 0 when `a` is listed before `b` under `sort` at time `now`.
int CompareSessions(GSession& a, GSession& b, const char* sort, int64_t now);
