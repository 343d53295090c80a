/*
 * Maps numeric error codes to fixed English messages. Two constant tables hold the texts, one for
 * system and socket codes and one for the WinInet range, and both public functions pass their own
 * table to the same binary search. A code without a row gives null, so the caller has to supply
 * its own wording for that case. Nothing is allocated, formatted or changed at run time, so calls
 * need no lock and no set-up.
 */
#include "platform/text/win32_texts.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// One row of a message table. Rows are plain constants built at compile time, so the tables need
// no constructor to run at start-up and can be read even while other static objects are still
// being initialised.
struct CodeText {
  // The search key. It is unsigned, so a negative value converted to it becomes a very large
  // number, lies beyond the last row and finds nothing.
  uint32_t code;
  // Points to a string literal, which lives as long as the process: callers may keep the pointer
  // and must not free it. A long message is written as adjacent literals that the compiler joins,
  // so the space at the end of the first piece is part of the text; without it, the words on
  // either side of the break would run together.
  const char* text;
};

// Sorted by code.
constexpr CodeText kSystemTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough memory resources are available to complete this operation."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {24, "The program issued a command but the command length is incorrect."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {85, "The local device name is already in use."},
    {86, "The specified network password is not correct."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {145, "The directory is not empty."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, "Overlapped I/O operation is in progress."},
    {1005, "The volume does not contain a recognized file system. Please make sure that all required file system "
           "drivers are loaded and that the volume is not corrupted."},
    {1008, "An attempt was made to reference a token that does not exist."},
    {1009, "The configuration registry database is corrupt."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1060, "The specified service does not exist as an installed service."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1225, "The remote computer refused the network connection."},
    {1229, "An operation was attempted on a nonexistent network connection."},
    {1311, "There are currently no logon servers available to service the logon request."},
    {1314, "A required privilege is not held by the client."},
    {1326, "The user name or password is incorrect."},
    {1327, "Account restrictions are preventing this user from signing in. For example: blank passwords aren't "
           "allowed, sign-in times are limited, or a policy restriction has been enforced."},
    {1330, "The password for this account has expired."},
    {1332, "No mapping between account names and security IDs was done."},
    {1359, "An internal error occurred."},
    {1413, "Invalid index."},
    {1460, "This operation returned because the timeout period expired."},
    {1793, "The user's account has expired."},
    {1907, "The user's password must be changed before signing in."},
    {2250, "This network connection does not exist."},
    {2404, "The device is in use by an active process and cannot be disconnected."},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, "The file handle supplied is not valid."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other "
            "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10044, "The support for the specified socket type does not exist in this address family."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052, "The connection has been broken due to keep-alive activity detecting a failure while the "
            "operation was in progress."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer "
            "space or because a queue was full."},
    {10056, "A connect request was made on an already connected socket."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and (when "
            "sending on a datagram socket using a sendto call) no address was supplied."},
    {10058, "A request to send or receive data was disallowed because the socket had already been shut down "
            "in that direction with a previous shutdown call."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of "
            "time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10109, "The specified class was not found."},
    {11001, "No such host is known."},
    {11002, "This is usually a temporary error during hostname resolution and means that the local server did "
            "not receive a response from an authoritative server."},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid, but no data of the requested type was found."},
};

// This table must also stay in ascending order of code, because it is searched by halving. Nothing
// checks the order when the code is built: a row put in the wrong place compiles, but lookups may
// then miss it or its neighbours. The numbers have gaps, for example between 12034 and 12036, so a
// row's position cannot be worked out from its code. Unlike the system texts, these messages carry
// no final full stop, which matters to code that puts them into a longer sentence.
constexpr CodeText kWinInetTexts[] = {
    {12001, "No more Internet handles can be allocated"},
    {12002, "The operation timed out"},
    {12003, "The server returned extended information"},
    {12004, "An internal error occurred in the Microsoft Internet extensions"},
    {12005, "The URL is invalid"},
    {12006, "The URL does not use a recognized protocol"},
    {12007, "The server name or address could not be resolved"},
    {12008, "A protocol with the required capabilities was not found"},
    {12009, "The option is invalid"},
    {12010, "The length is incorrect for the option type"},
    {12011, "The option value cannot be set"},
    {12012, "Microsoft Internet Extension support has been shut down"},
    {12013, "The user name was not allowed"},
    {12014, "The password was not allowed"},
    {12015, "The login request was denied"},
    {12016, "The requested operation is invalid"},
    {12017, "The operation has been canceled"},
    {12018, "The supplied handle is the wrong type for the requested operation"},
    {12019, "The handle is in the wrong state for the requested operation"},
    {12020, "The request cannot be made on a Proxy session"},
    {12021, "The registry value could not be found"},
    {12022, "The registry parameter is incorrect"},
    {12023, "Direct Internet access is not available"},
    {12024, "No context value was supplied"},
    {12025, "Status callbacks cannot be set on this handle"},
    {12026, "The request is still pending"},
    {12027, "The format of the request is invalid"},
    {12028, "The requested item could not be found"},
    {12029, "A connection with the server could not be established"},
    {12030, "The connection with the server was terminated abnormally"},
    {12031, "The connection with the server was reset"},
    {12032, "The action must be retried"},
    {12033, "The proxy request is invalid"},
    {12034, "User interaction is required to complete the operation"},
    {12036, "The handle already exists"},
    {12037, "The date in the certificate is invalid or has expired"},
    {12038, "The host name in the certificate is invalid or does not match"},
    {12039, "A redirect request will change a non-secure to a secure connection"},
    {12040, "A redirect request will change a secure to a non-secure connection"},
    {12041, "Mixed secure and non-secure connections"},
    {12042, "Changing to non-secure post"},
    {12043, "Data is being posted on a non-secure connection"},
    {12044, "A certificate is required to complete client authentication"},
    {12045, "The certificate authority is invalid or incorrect"},
    {12046, "Client authorization is not set up on this computer"},
    {12047, "The application could not start an asynchronous thread"},
    {12048, "The redirection requires user confirmation"},
    {12052, "The data being submitted to an SSL connection is being redirected to a non-SSL connection"},
    {12055, "The SSL certificate contains errors"},
    {12056, "The SSL certificate was revoked"},
    {12057, "The revocation of the SSL certificate could not be checked"},
    {12110, "There is already an FTP request in progress on this session"},
    {12111, "The FTP session was terminated"},
    {12112, "FTP Passive mode is not available"},
    {12150, "The HTTP header was not found"},
    {12151, "The server does not support the requested protocol level"},
    {12152, "The server returned an invalid or unrecognized response"},
    {12153, "The supplied HTTP header is invalid"},
    {12154, "The request for a HTTP header is invalid"},
    {12155, "The HTTP header already exists"},
    {12156, "The HTTP redirect request failed"},
    {12157, "An error occurred in the secure channel support"},
    {12158, "The file could not be written to the cache"},
    {12159, "The TCP/IP protocol is not installed properly"},
    {12160, "The HTTP request was not redirected"},
    {12161, "A cookie from the server must be confirmed by the user"},
    {12162, "A cookie from the server has been declined acceptance"},
    {12163, "The computer is disconnected from the network"},
    {12164, "The server is unreachable"},
    {12165, "The proxy server is unreachable"},
    {12166, "The proxy auto-configuration script is in error"},
    {12167, "Could not download the proxy auto-configuration script file"},
    {12168, "The HTTP redirect request must be confirmed by the user"},
    {12169, "The supplied certificate is invalid"},
    {12175, "A security error occurred"},
};

// Finds the message for a code by binary search, or gives null when the table has no such row.
// Taking the array by reference lets the compiler deduce N, so one function serves both tables and
// the bounds follow when rows are added. A plain pointer to the rows would not match this
// parameter, as its length would be unknown. The table has to be sorted by code; if a code
// appeared twice, the first of its rows would be returned.
template <size_t N>
const char* Find(const CodeText (&table)[N], uint32_t code) {
  // One past the last row: it serves as the upper bound of the search and, below, as the mark for
  // "every code in the table is smaller". It must never be dereferenced.
  const auto* end = std::end(table);
  // Gives the first row whose code is not less than the one sought, which need not be an exact
  // match. Looking for 7 in the system table stops at the row for 8, since there is no row for 7.
  // The comparison takes the row first and the number second, the order in which lower_bound
  // passes them, and it has to agree with the order of the table.
  const auto* row = std::lower_bound(std::begin(table), end, code,
                                     [](const CodeText& entry, uint32_t c) { return entry.code < c; });
  // The end test comes first, because a code above the last row leaves no row to read: 12176 in
  // the WinInet table ends here. The equality test then rejects a mere neighbour, so 12035, which
  // lands on the row for 12036, gives null instead of the wrong message.
  return row != end && row->code == code ? row->text : nullptr;
}

}  // namespace

// Looks in the system table only, which ends at 11004, so a WinInet code such as 12002 gives null
// here and has to go to WinInetErrorText. Code 0 is an ordinary row with a success message, so a
// non-null result does not mean that something failed. The number must be the bare code: 5 finds
// "Access is denied.", while the same error wrapped as the HRESULT 0x80070005 finds nothing.
const char* Win32ErrorText(uint32_t code) { return Find(kSystemTexts, code); }

// Covers only codes from 12001 to 12175, and not all of those. System codes give null, even where
// a similar message exists: 10060 is found by Win32ErrorText alone. A caller that may hold either
// kind can try one function and then the other, in any order, because the two tables share no
// code.
const char* WinInetErrorText(uint32_t code) { return Find(kWinInetTexts, code); }

}  // namespace platform
