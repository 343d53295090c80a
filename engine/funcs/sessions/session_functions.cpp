/*
 * Binds the session function names pages call to their C++ handlers, one row for each accepted
 * argument list. Rows of one name differ in the number or types of their arguments, and mostly
 * share a handler that fills in what was left out by looking at the argument count. The exception
 * is session_destroy with one argument, where a string leads to SessionDestroy and a list to
 * SessionDestroyList. The help texts therefore describe defaults that live in the handlers, and
 * both have to change together.
 */
#include "engine/funcs/sessions/session_functions.h"

#include "engine/funcs/sessions/session_handlers.h"

// A row holds the name, handler, argument count, argument types and help (argument names, then
// description). Count and types must agree with what the handler reads: SessionCreate takes
// arguments[0] as a string without checking. For example, session_create("ann") arrives with a
// count of 1, so the timeout comes from the session_timeout parameter, or is 0 without it, and the
// cookie flag is true; session_create("ann", 30) uses 30 minutes instead. The row with a null name
// marks the end and has to stay last.
const FuncTableEntry kSessionFunctions[] = {
    {"session_curid", sessions::SessionCurId, 0, {},
     {"", "The id of the request's session; undef without one."}},
    {"session_curid", sessions::SessionCurId, 1, {ZEN_BOOL},
     {"with_key",
      "As session_curid(); with_key true gives the id followed by the session's key, the full text of the session "
      "cookie."}},
    {"session_create", sessions::SessionCreate, 1, {ZEN_STRING},
     {"user",
      "Makes a new session for the login user (\"\" a guest session), binds it to the request with its cookie and "
      "the user's identity; its id, or undef when none can be made. The timeout is the application parameter "
      "session_timeout (minutes)."}},
    {"session_create", sessions::SessionCreate, 2, {ZEN_STRING, ZEN_NUMBER},
     {"user, timeout", "As session_create(user), the session expiring after timeout minutes unused (0: never)."}},
    {"session_create", sessions::SessionCreate, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_BOOL},
     {"user, timeout, cookie", "As session_create(user, timeout); cookie false sets no session cookie."}},
    {"session_attach", sessions::SessionAttach, 1, {ZEN_STRING},
     {"id",
      "Binds the live session id names to the request, with its cookie and identity, and marks it used; false when "
      "there is none."}},
    {"session_attach", sessions::SessionAttach, 2, {ZEN_STRING, ZEN_BOOL},
     {"id, renew", "As session_attach(id); renew true counts the session as created now."}},
    {"session_attach", sessions::SessionAttach, 3, {ZEN_STRING, ZEN_BOOL, ZEN_BOOL},
     {"id, renew, touch", "As session_attach(id, renew); touch false leaves its time of last use as it was."}},
    {"session_attach", sessions::SessionAttach, 4, {ZEN_STRING, ZEN_BOOL, ZEN_BOOL, ZEN_BOOL},
     {"id, renew, touch, cookie", "As session_attach(id, renew, touch); cookie false sets no session cookie."}},
    {"session_destroy", sessions::SessionDestroy, 1, {ZEN_STRING},
     {"id",
      "Destroys the session id names (the request's own is unbound and its cookie deleted); whether a live session "
      "was destroyed."}},
    {"session_destroy", sessions::SessionDestroy, 2, {ZEN_STRING, ZEN_BOOL},
     {"id, cookie", "As session_destroy(id); cookie false leaves the cookie of the request's own session."}},
    {"session_destroy", sessions::SessionDestroyList, 1, {ZEN_LIST},
     {"ids", "Destroys each session of the list ids; how many were live."}},
    {"session_info", sessions::SessionInfo, 0, {},
     {"",
      "The request's session as a list: id, user, host (when known), created, last_used, timeout_mins, expired; "
      "undef without one."}},
    {"session_info", sessions::SessionInfo, 1, {ZEN_STRING},
     {"id", "As session_info() for the session id names; undef when there is none."}},
    {"session_requests", sessions::SessionRequests, 0, {},
     {"", "The running requests of the request's session, each a list of its statistics; undef without a session."}},
    {"session_requests", sessions::SessionRequests, 1, {ZEN_STRING},
     {"id", "As session_requests() for the session id names, or for every session with \"*\"."}},
    {"session_listall", sessions::SessionListAll, 0, {},
     {"", "The ids of all sessions of the application."}},
    {"session_listbyuser", sessions::SessionListByUser, 1, {ZEN_STRING},
     {"user", "The ids of the sessions of the login user."}},
    {"session_expire", sessions::SessionExpire, 1, {ZEN_NUMBER},
     {"minutes", "Destroys the sessions that have expired (or have no timeout of their own) and are unused for at "
      "least minutes; how many."}},
    {nullptr, nullptr, 0, {}},
};
