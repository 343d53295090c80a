/*
 * Speaks the client side of an SMTP session in lockstep: Deliver connects, then sends a command
 * only after Exchange has accepted the reply to the one before. An unexpected reply raises and so
 * ends the dialogue at that step. The reply limit is the one value shared between calls.
 */
#include "engine/funcs/smtp/smtp_session.h"

#include <cstdlib>
#include <initializer_list>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/gsocket.h"
#include "engine/funcs/registry/coded_errors.h"

namespace smtp {
namespace {

constexpr int kDefaultReplyLimitSeconds = 300;

// Sends `command` (when not null) and reads the reply, which must carry one
// of `codes`; else S021 with `expected` and `shown` (the command as the error
// names it).
void Exchange(GSocket& socket, const char* command, const char* shown, const char* expected,
              std::initializer_list<int> codes) {
  // The null command serves the greeting, where the server speaks first.
  if (command) socket.Send(command);
  const GStr reply = socket.GetResponse();
  // No reply counts as code 0, which no caller lists, so silence ends in the error below.
  // Otherwise the leading digits count: "250 OK" gives 250.
  const int code = reply.IsEmpty() ? 0 : std::atoi(reply.c_str());
  for (const int wanted : codes) {
    if (code == wanted) return;
  }
  RaiseCoded('S', 21, {{"response", reply.IsEmpty() ? GStr("(NULL)") : reply},
                       {"expected", GStr(expected)},
                       {"command", GStr(shown)}});
}

}  // namespace

// Returns a reference, so an assignment to it changes the limit for later deliveries.
int& ReplyLimitSeconds() {
  static int limit = kDefaultReplyLimitSeconds;
  return limit;
}

GStr DotStuffed(const GStr& body) {
  // The first line has no CR LF before it, so the replacement below would miss it: ".a" CR LF ".b"
  // becomes "..a" CR LF "..b".
  GStr stuffed = body.GetLength() > 0 && body[0] == '.' ? "." + body : body;
  stuffed.Replace("\r\n.", "\r\n..");
  return stuffed;
}

void Deliver(const SmtpDelivery& delivery) {
  TraceLine("Checks done.");
  GSocket socket(delivery.host.c_str(), delivery.port, delivery.connect_timeout);
  TraceLine("GSocket created");
  if (!socket.Connect()) {
    RaiseCoded('S', 23, {{"func", GStr("smtp::send")},
                         {"host", delivery.host},
                         {"port", GStr::Format("%d", delivery.port)},
                         {"description", SocketErrorText()}});
  }
  socket.SetTimeout(ReplyLimitSeconds());
  Exchange(socket, nullptr, "server greeting", "220", {220});
  const GStr helo = GStr::Format("HELO %.128s", delivery.client.c_str());
  Exchange(socket, helo + "\r\n", helo.c_str(), "250", {250});
  // No brackets are added here, as the sender already carries them; recipients come without and
  // get theirs below.
  const GStr mail_from = GStr::Format("MAIL FROM:%.255s", delivery.envelope_sender.c_str());
  Exchange(socket, mail_from + "\r\n", mail_from.c_str(), "250", {250});
  for (const GStr& recipient : delivery.recipients) {
    const GStr rcpt_to = GStr::Format("RCPT TO:<%.255s>", recipient.c_str());
    Exchange(socket, rcpt_to + "\r\n", rcpt_to.c_str(), "250/251", {250, 251});
  }
  TraceLine("TO ok");
  Exchange(socket, "DATA\r\n", "DATA", "354", {354});
  TraceLine("DATA ok");
  // Stuffing comes before the end mark is added, or the closing period would be doubled and the
  // server would keep waiting.
  const GStr message = DotStuffed(delivery.message) + "\r\n.\r\n";
  Exchange(socket, message, "message data", "250", {250});
  TraceLine("DATA body ok");
  // The 250 above already settled the delivery, so the answer to QUIT could change nothing.
  socket.Send("QUIT\r\n");
  socket.Close();
}

}  // namespace smtp
