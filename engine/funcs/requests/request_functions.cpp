/*
 * Binds the names that templates call to the handlers for requests, responses, cookies, the server
 * and the machine. It is constant data: the registry walks the rows once when it is built and
 * makes one overload of each, and a call then tries the rows of its name from top to bottom. Each
 * row has a fixed count, so its calls are type-checked beforehand, timed, and given an argument
 * dump when they fail with a GFuncExc. The handlers rely on that check and read their arguments
 * without testing types, so a row's count and types must agree with what its handler reads.
 */
#include "engine/funcs/requests/request_functions.h"

#include "engine/funcs/requests/request_handlers.h"

// Rows sharing a name are told apart by count and types: http_setheader("X-A", undef) fails the
// first row, which wants a string second, and reaches HttpRemoveHeader. Nothing is converted, so
// sleep("5") fits no row. One handler may serve several rows: GetPostDataValue looks at the count
// to see whether min and timeout were given, and for (100, 500, 700000) waits for 100 bytes and at
// most 600000 ms. New rows belong above the closing null name, where registration stops. Types
// beyond the count stay 0, which is also ZEN_UNDEF, so the count must be right.
const FuncTableEntry kRequestFunctions[] = {
    {"http_redirect", requests::HttpRedirect, 1, {ZEN_STRING},
     {"url",
      "Answers 302 with the header Location: url and a short page linking to it, then closes the output, so the page "
      "stops at its next check unless it ignores client disconnects; true. A url holding CR or LF is refused; once a "
      "status is set (by any output), S038.", "S038 S004"}},
    {"http_getheader", requests::HttpGetHeader, 1, {ZEN_STRING},
     {"name",
      "The value of the request header name (any case); undef when the request has none. Once a cookie was read, the "
      "Cookie header shows as one W-Cookie-name header per cookie."}},
    {"http_setheader", requests::HttpSetHeader, 2, {ZEN_STRING, ZEN_STRING},
     {"name, value",
      "Sets the response header name to value, replacing one of that name; true while the headers have not been sent, "
      "false when the change comes too late. A line break in name or value is refused.", "S004"}},
    {"http_setheader", requests::HttpRemoveHeader, 2, {ZEN_STRING, ZEN_UNDEF},
     {"name, value",
      "With value undef: removes the response header name and keeps it out of the defaults a status adds "
      "(Content-Type, Last-Modified, Expires, Cache-Control); true while the headers have not been sent."}},
    {"http_response", requests::HttpResponse, 1, {ZEN_STRING},
     {"status",
      "Sets the response's status line (\"404 Not Found\"); when a status was set but not yet sent, the output and "
      "headers so far are dropped and the response starts afresh. True when status begins with a number other than 0; "
      "false, setting nothing, for one that does not or once the headers have been sent."}},
    {"http_getvar", requests::HttpGetVar, 1, {ZEN_STRING},
     {"name",
      "The web server's variable name (REMOTE_ADDR, HTTPS, SERVER_NAME, ...); undef when the server does not know it "
      "or outside a request."}},
    {"http_write", requests::HttpWrite, 1, {ZEN_STRING},
     {"text",
      "Writes text to the response itself, also while the page's output is captured elsewhere; the first output sets "
      "the status 200 OK. \"\" writes nothing and gives true; false when the output is closed (aborted request, "
      "client gone, after a redirect) or sending fails."}},
    {"http_write", requests::HttpWrite, 1, {ZEN_BINARY},
     {"data", "As http_write(text) with the bytes of data."}},
    {"http_flush", requests::HttpFlush, 0, {},
     {"",
      "Sends what is buffered now, the headers first when they have not been sent; the response then carries no "
      "entity tag."}},
    {"http_decode_inputvar", requests::DecodeInputVar, 1, {ZEN_STRING},
     {"name",
      "Every value of the input variable name (any case) as a list, from the query string, then from a form POST "
      "body, which is read whole: URL-encoded values as texts, multipart fields as texts and uploaded files as lists "
      "of data (binary), filename and type.", "W032 W005 W036 W006 W035 W002"}},
    {"http_decode_inputvar", requests::DecodeInputVarOfData, 2, {ZEN_STRING, ZEN_STRING},
     {"data, name", "As http_decode_inputvar(name) over the URL-encoded text data instead of the request."}},
    {"http_compression", requests::HttpCompression, 0, {},
     {"",
      "The response's compression mode: 0 automatic (text, JSON and JavaScript are compressed), above 0 wanted, below "
      "0 off; once the status is set, 1 when the response is gzip-compressed and -1 when not."}},
    {"http_compression", requests::HttpCompression, 1, {ZEN_BOOL},
     {"wanted",
      "Sets the compression mode to 1 (true) or 0 (false: automatic) while no status is set; the mode before."}},
    {"http_compression", requests::HttpCompression, 1, {ZEN_NUMBER},
     {"mode",
      "Sets the compression mode to mode truncated (0 automatic, above 0 wanted, below 0 off) while no status is set; "
      "the mode before."}},
    {"http_get_postdata_part", requests::GetPostDataPart, 0, {},
     {"",
      "On a page with async_postdata, moves the reading of the POST body on to its next field and gives the field as "
      "a list: name, and for a multipart body filename and type when the part has them; undef at the end of the body "
      "or when the body is not read as it arrives.", "W033 W035 W002"}},
    {"http_get_postdata_value", requests::GetPostDataValue, 1, {ZEN_NUMBER},
     {"max",
      "The next piece of the current field's value, at most max bytes (URL-decoded for a URL-encoded body), as "
      "binary, reading more of the body until it has max bytes or the field ends, for at most 10 minutes; empty once "
      "the field has ended; undef when the body is not read as it arrives or reading it fails.", "W035 W002"}},
    {"http_get_postdata_value", requests::GetPostDataValue, 2, {ZEN_NUMBER, ZEN_NUMBER},
     {"max, min", "As http_get_postdata_value(max), waiting only until min bytes (0 to max) are there.", "W035 W002"}},
    {"http_get_postdata_value", requests::GetPostDataValue, 3, {ZEN_NUMBER, ZEN_NUMBER, ZEN_NUMBER},
     {"max, min, timeout",
      "As http_get_postdata_value(max, min), waiting at most timeout milliseconds (below 0 or above 600000: 600000).",
      "W035 W002"}},
    {"cookie_set", requests::CookieSet, 2, {ZEN_STRING, ZEN_STRING},
     {"name, value",
      "Adds the cookie name=value (name cut to 255 characters, value to 512) to the response's Set-Cookie header, "
      "replacing an earlier one of that name, marked secure on HTTPS; true. name and value may not hold ';', ',' or "
      "control characters; once a status is set (by any output), S038.", "S004 S038"}},
    {"cookie_set", requests::CookieSet, 3, {ZEN_STRING, ZEN_STRING, ZEN_STRING},
     {"name, value, attributes",
      "As cookie_set(name, value) with attributes (\"Path=/; Max-Age=3600\"), which may not hold control characters.",
      "S004 S038"}},
    {"cookie_get", requests::CookieGet, 1, {ZEN_STRING},
     {"name", "The value of the request's cookie name, not URL-decoded; undef when the request has none."}},
    {"request_abort", requests::RequestAbort, 0, {},
     {"",
      "Ends the request now: shows the errors collected so far as at its normal end, sends the buffered output and "
      "closes it; the page stops at its next check."}},
    {"request_abort", requests::RequestAbortById, 1, {ZEN_NUMBER},
     {"id",
      "Makes the running request numbered id stop at its next check (unless it ignores client disconnects), as if its "
      "client had gone; nothing when no running request has that id."}},
    {"request_abort_immediately", requests::RequestAbortImmediately, 0, {},
     {"", "As request_abort() without showing the errors collected so far."}},
    {"request_abort_immediately", requests::RequestAbortById, 1, {ZEN_NUMBER},
     {"id", "As request_abort(id)."}},
    {"request_is_client_connected", requests::RequestIsClientConnected, 0, {},
     {"",
      "True while the request's client is connected: its output is open, no write failed and the web server reports "
      "the connection alive (asked even while disconnects are ignored)."}},
    {"request_is_client_connected", requests::RequestIsClientConnected, 1, {ZEN_NUMBER},
     {"id", "As request_is_client_connected() for the running request numbered id; false when none has it."}},
    {"request_elapsed_time", requests::RequestElapsedTime, 0, {},
     {"", "The milliseconds since the request started, with 2 decimals; frozen once it has finished."}},
    {"request_elapsed_time", requests::RequestElapsedTime, 1, {ZEN_NUMBER},
     {"id", "As request_elapsed_time() for the running request numbered id; undef when none has it."}},
    {"request_callstack", requests::RequestCallstack, 0, {},
     {"",
      "The thread's current script location followed, one per line, by each enclosing one (template calls, includes), "
      "innermost first."}},
    {"request_ignore_client_disconnect", requests::RequestIgnoreClientDisconnect, 0, {},
     {"", "Whether the request keeps running after its client has gone."}},
    {"request_ignore_client_disconnect", requests::RequestIgnoreClientDisconnect, 1, {ZEN_BOOL},
     {"ignore", "Sets whether the request keeps running after its client has gone; the setting before."}},
    {"request_stats", requests::RequestStats, 0, {},
     {"",
      "The request's statistics as a list: url, path, method, remote_host, httpstatus, errorlevel, bufstate, gzip, "
      "request_id, global_id, bytes_generated, bytes_output, elapsed_time, db_wait, kernel_time, user_time, "
      "ignore_client_disconnect, session_id, userid, username, threadid."}},
    {"request_stats", requests::RequestStats, 1, {ZEN_NUMBER},
     {"id", "As request_stats() for the running request numbered id; undef when none has it."}},
    {"request_logtag", requests::RequestLogTag, 0, {},
     {"", "The request's log tag, written with its row of the request log; \"\" until set."}},
    {"request_logtag", requests::RequestLogTag, 1, {ZEN_STRING},
     {"tag", "Sets the request's log tag to tag; the tag before."}},
    {"server_is_running", requests::ServerIsRunning, 0, {},
     {"",
      "False once a restart is scheduled or the application halted, else true. The request counts as long-running "
      "from then on, so a restart waits for it: a page that runs long polls this and ends on false."}},
    {"server_set_unhealthy", requests::ServerSetUnhealthy, 1, {ZEN_STRING},
     {"reason",
      "Reports the process as unhealthy to the web server with the text reason (under apache2 a line of its error "
      "log, once per reason); a failure goes to the error log."}},
    {"server_load", requests::ServerLoad, 0, {},
     {"",
      "The load averages of the application, the number of active requests averaged over 60, 300 and 1800 seconds, as "
      "a list of three numbers; a request inside sleep does not count as active."}},
    {"sleep", requests::Sleep, 1, {ZEN_NUMBER},
     {"milliseconds",
      "Waits milliseconds (0 to 60000), the request meanwhile not counting as active for server_load."}},
    {"memory_used", requests::MemoryUsed, 0, {},
     {"", "The bytes of memory the process's heap has in use."}},
    {"disk_free", requests::DiskFree, 1, {ZEN_STRING},
     {"directory",
      "The free bytes of the volume holding directory, those kept for the administrator included; undef when it "
      "cannot be read."}},
    {"lookup_content_type", requests::LookupContentType, 1, {ZEN_STRING},
     {"filename",
      "The content type of filename's last extension (\".gz\" of a.tar.gz) from /etc/mime.types, as the registry's "
      "HKEY_CLASSES_ROOT shows it; undef when it has none."}},
    {"makefullpath", requests::MakeFullPathOf, 1, {ZEN_STRING},
     {"path",
      "The full path within the application of path, relative to the directory of the page being run, \".\" and "
      "\"..\" resolved; S030 when \"..\" climbs above the application root.", "S030"}},
    {"makefullpath", requests::MakeFullPathOf, 2, {ZEN_STRING, ZEN_STRING},
     {"path, base",
      "As makefullpath(path), relative to the directory of the application path base, which must begin with \"/\".",
      "S030"}},
    {"avgrate", requests::AvgRate, 3, {ZEN_STRING, ZEN_STRING, ZEN_NUMBER},
     {"context, name, period",
      "The averaged rate of the entry context::name/period (period in seconds) of the application's rate table, which "
      "also holds the engine's sys::load and sys::exception entries; reading ages it to now; 0 when there is no "
      "entry."}},
    {"avgrate", requests::AvgRate, 4, {ZEN_STRING, ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER},
     {"context, name, period, value",
      "Adds value to the entry context::name/period and gives its rate after: adding v every d seconds drives it "
      "toward v * period / d, the amount per period; a negative value sets it to 0; a new entry starts at value (none "
      "is made for 0 or less)."}},
    {nullptr, nullptr, 0, {}},
};
