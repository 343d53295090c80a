// The extension control block: the one door between a host and the engine.
//
// A host (the service's in-process host, the web-server module, a test host)
// fills one block per request and hands it to GGlobal::ProcessRequest, which
// runs the request on the calling thread and answers through the block's four
// callbacks only: GetServerVariable, ReadClient, WriteClient and
// ServerSupportFunction. The names, numbers and layout follow the web-server
// extension interface the engine was written against, so that engine code and
// hosts speak one vocabulary; this is the engine's own definition of it.
//
// Rules both sides keep:
// - `cbSize` is sizeof(EXTENSION_CONTROL_BLOCK).
// - A callback that fails answers FALSE and leaves the reason in the calling
//   thread's last error (platform::SetLastError), in the Windows numbers
//   below: both sides branch on them.
// - A host that runs several requests at once passes a non-zero `ConnID` of
//   its own (its context pointer), so that its callbacks find their request;
//   a host of one request at a time may pass 0, which the engine replaces by
//   the request's own address.
// - An asynchronous WriteClient (HSE_IO_ASYNC) returns at once; the host
//   calls the completion function registered with HSE_REQ_IO_COMPLETION
//   later, from another thread.
#pragma once

#include <cstdint>

using BOOL = int;
using DWORD = uint32_t;
using LPDWORD = DWORD*;
using LPVOID = void*;
using HCONN = void*;

// What GGlobal::ProcessRequest answers.
inline constexpr DWORD HSE_STATUS_SUCCESS = 1;
inline constexpr DWORD HSE_STATUS_SUCCESS_AND_KEEP_CONN = 2;

// WriteClient flags.
inline constexpr DWORD HSE_IO_SYNC = 1;
inline constexpr DWORD HSE_IO_ASYNC = 2;

// ServerSupportFunction requests.
inline constexpr DWORD HSE_REQ_SEND_URL_REDIRECT_RESP = 1;   // buffer: the URL
inline constexpr DWORD HSE_REQ_SEND_RESPONSE_HEADER = 3;     // buffer: status line; data type: header text
inline constexpr DWORD HSE_REQ_IO_COMPLETION = 1005;         // buffer: PFN_HSE_IO_COMPLETION; data type: its context
inline constexpr DWORD HSE_REQ_IS_KEEP_CONN = 1008;          // buffer: BOOL answered
inline constexpr DWORD HSE_REQ_SEND_RESPONSE_HEADER_EX = 1016;  // buffer: HSE_SEND_HEADER_EX_INFO
inline constexpr DWORD HSE_REQ_IS_CONNECTED = 1018;          // buffer: BOOL answered
inline constexpr DWORD HSE_REQ_REPORT_UNHEALTHY = 1032;      // buffer: the reason text
inline constexpr DWORD HSE_REQ_SET_FLUSH_FLAG = 1043;        // buffer: TRUE as the pointer value; hosts of major version 7 and later

// The last-error numbers that cross the block.
inline constexpr DWORD HSE_ERROR_INVALID_PARAMETER = 87;       // a header the host refuses
inline constexpr DWORD HSE_ERROR_INSUFFICIENT_BUFFER = 122;    // GetServerVariable: *size holds the size needed
inline constexpr DWORD HSE_ERROR_INVALID_INDEX = 1413;         // GetServerVariable: a name the host does not know
inline constexpr DWORD HSE_ERROR_CANCELLED = 1223;             // the client went away; output dropped
inline constexpr DWORD HSE_ERROR_CONNECTION_INVALID = 1229;    // the client went away
inline constexpr DWORD HSE_ERROR_MESSAGE_TOO_LONG = 10040;     // a write shorter than asked
inline constexpr DWORD HSE_ERROR_CONNECTION_ABORTED = 10053;   // the client went away
inline constexpr DWORD HSE_ERROR_CONNECTION_RESET = 10054;     // the client went away
inline constexpr DWORD HSE_ERROR_TIMED_OUT = 10060;            // ReadClient: no data in time (not fatal)

struct EXTENSION_CONTROL_BLOCK {
  DWORD cbSize;            // sizeof(EXTENSION_CONTROL_BLOCK)
  DWORD dwVersion;         // host version: major in the high 16 bits
  HCONN ConnID;            // the host's handle of the request
  DWORD dwHttpStatusCode;  // the status the engine answered
  char lpszLogData[80];    // text the host may add to its own log
  char* lpszMethod;
  char* lpszQueryString;
  char* lpszPathInfo;
  char* lpszPathTranslated;
  DWORD cbTotalBytes;      // the whole request body
  DWORD cbAvailable;       // the part of it already in lpbData
  uint8_t* lpbData;
  char* lpszContentType;

  // Copies the variable into `buffer` with its NUL and sets *size to that
  // length; FALSE with 122 and the size needed when the buffer is too small.
  BOOL (*GetServerVariable)(HCONN conn, char* name, LPVOID buffer, LPDWORD size);
  // Sends *bytes from `buffer`; with HSE_IO_ASYNC completes later.
  BOOL (*WriteClient)(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags);
  // Reads up to *size bytes of the rest of the body; *size is what came
  // (0 at its end).
  BOOL (*ReadClient)(HCONN conn, LPVOID buffer, LPDWORD size);
  BOOL (*ServerSupportFunction)(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD data_type);
};

// HSE_REQ_SEND_RESPONSE_HEADER_EX: the status line ("200 OK") and the header
// lines (each ending in CR LF, the last followed by an empty line).
struct HSE_SEND_HEADER_EX_INFO {
  const char* pszStatus;
  const char* pszHeader;
  DWORD cchStatus;
  DWORD cchHeader;
  BOOL fKeepConn;
};

// Called by the host when an asynchronous write ended: the bytes written and
// 0, or the error number.
using PFN_HSE_IO_COMPLETION = void (*)(EXTENSION_CONTROL_BLOCK* ecb, LPVOID context, DWORD bytes, DWORD error);
