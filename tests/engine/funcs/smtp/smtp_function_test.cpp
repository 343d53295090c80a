// smtp::send against scripted servers: the session's commands, the message
// as sent (headers, recipients, encodings, dot stuffing, the Date's zone),
// the servers' failures, and the refusals made before any connection.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/engine/funcs/smtp/smtp_stage.h"
#include "tests/fakes/capture_stderr.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/refusing_port.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// Plays the SMTP server in the test process, so that every command and the raw message can be
// compared and failures can be staged at a chosen step. Deliver runs a call against a server that
// accepts everything and returns the recorded dialogue, which HeaderOf and BodyOf take apart.
// Tests of failures write the server's script themselves and expect an error row through RunRows
// instead. The port differs with each server, so it is added to the header just before the call.
class SmtpFunction : public SmtpStage {
 protected:
  // Sends `call` (using the variable "h" made from `fields` with the port
  // of an accepting server) and returns what the server saw.
  SmtpDialogue Deliver(MailFields fields, const std::string& call, const std::string& expected = "bool true") {
    // The script fills this by reference while the server runs. The inner block ends the server
    // first, so nothing writes to the record once it is returned.
    SmtpDialogue seen;
    {
      ScriptedTcpServer server([&seen](ScriptedTcpServer::Peer& peer) { AcceptEverything(peer, seen); });
      std::vector<std::pair<const char*, std::string>> all(fields);
      all.push_back({"port", std::to_string(server.port())});
      all.push_back({"client", "client.test"});
      Set("h", HashOf(all));
      EXPECT_EQ(Run(call), expected) << call;
    }
    return seen;
  }
  // The value of header `name` in a message, unfolded.
  static std::string HeaderOf(const std::string& data, const std::string& name) {
    // The line feed in front keeps a name from matching in the middle of a line, as To would in
    // Reply-To. The very first header has none before it, which the next line covers.
    const size_t start = data.find("\n" + name + ": ");
    const size_t head = data.rfind(name + ": ", 0) == 0 ? 0 : start;
    if (head == std::string::npos) return "(none)";
    size_t at = data.find(": ", head) + 2;
    std::string value;
    while (true) {
      const size_t end = data.find('\n', at);
      value += data.substr(at, end - at);
      // A following line that begins with a blank continues the header. Its blank is kept: "To:
      // a,\n b" gives "a, b". The size check stops at the last line.
      if (end + 1 >= data.size() || data[end + 1] != ' ') return value;
      at = end + 1;
    }
  }
  // The first empty line ends the headers, so empty lines within the body remain part of it.
  static std::string BodyOf(const std::string& data) { return data.substr(data.find("\n\n") + 2); }
};

// The least a mail needs here. It has no port; the tests add that of their server.
const MailFields kPlain = {{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"}};

TEST_F(SmtpFunction, SessionSendsItsCommandsInOrder) {
  const SmtpDialogue seen = Deliver(kPlain, "smtp::send(h, \"Hello\")");
  // The name after HELO comes from the header field "client", and the domain of the Message-ID
  // below does too.
  const std::vector<std::string> expected = {"HELO client.test", "MAIL FROM:<me@example.org>",
                                             "RCPT TO:<you@example.org>", "DATA", "QUIT"};
  EXPECT_EQ(seen.commands, expected);
  EXPECT_EQ(HeaderOf(seen.data, "From"), "me@example.org");
  EXPECT_EQ(HeaderOf(seen.data, "To"), "you@example.org");
  EXPECT_EQ(HeaderOf(seen.data, "Content-Type"), "text/plain; charset=\"ISO-8859-1\"");
  EXPECT_EQ(HeaderOf(seen.data, "Content-Transfer-Encoding"), "7bit");
  EXPECT_EQ(HeaderOf(seen.data, "X-Mailer"), "Strovane v3.2.12 (by Tuvik Software)");
  EXPECT_EQ(HeaderOf(seen.data, "MIME-Version"), "1.0");
  EXPECT_EQ(HeaderOf(seen.data, "Cc"), "(none)");
  // Checks that the id ends with the domain: "@client.test>" has 13 characters, so it must be
  // found 13 before the end.
  EXPECT_EQ(HeaderOf(seen.data, "Message-ID").find("@client.test>"), HeaderOf(seen.data, "Message-ID").size() - 13);
  EXPECT_EQ(BodyOf(seen.data), "Hello\n");
}

TEST_F(SmtpFunction, RecipientFormsBccAndEntriesWithoutAt) {
  // Must exist before the delivery, or what that writes to standard error would not be captured.
  CaptureStderr standard_error;
  const SmtpDialogue seen =
      Deliver({{"from", "\"The Sender\" <me@example.org>"},
               {"to", "a@example.org; <b@example.org>,\"Bee Cee\" <c@example.org>, nobody"},
               {"cc", "d@example.org"},
               {"bcc", "hidden@example.org"},
               {"errors_to", "bounces@example.org"},
               {"reply-to", "r@example.org"},
               {"subject", "Hi"}},
              "smtp::send(h, \"x\")");
  // errors_to takes the place of from in MAIL FROM, while the From header keeps the sender. The
  // recipients follow in the order to, cc, bcc, and the entry without an @ is left out.
  const std::vector<std::string> expected = {
      "HELO client.test",         "MAIL FROM:<bounces@example.org>", "RCPT TO:<a@example.org>",
      "RCPT TO:<b@example.org>",  "RCPT TO:<c@example.org>",         "RCPT TO:<d@example.org>",
      "RCPT TO:<hidden@example.org>",  "DATA",                            "QUIT"};
  EXPECT_EQ(seen.commands, expected);
  EXPECT_EQ(HeaderOf(seen.data, "From"), "\"The Sender\" <me@example.org>");
  // The list is written anew with ", " between entries, whatever separated them: the semicolon is
  // gone.
  EXPECT_EQ(HeaderOf(seen.data, "To"), "a@example.org, <b@example.org>, \"Bee Cee\" <c@example.org>, nobody");
  EXPECT_EQ(HeaderOf(seen.data, "Cc"), "d@example.org");
  EXPECT_EQ(HeaderOf(seen.data, "Reply-To"), "r@example.org");
  // Searches the whole message, so the bcc address may appear neither in a header nor in the body.
  EXPECT_EQ(seen.data.find("hidden@example.org"), std::string::npos);
  // Standard error goes to a server's shared log: no recipient is named there.
  EXPECT_EQ(standard_error.Text().find("example.org"), std::string::npos) << standard_error.Text();
}

TEST_F(SmtpFunction, LongRecipientListsFoldBeforeColumn71) {
  std::string to;
  // Eight addresses of 19 characters with seven separators make 166, so the header has to fold
  // more than once.
  for (int i = 0; i < 8; ++i) to += (i ? ", " : "") + std::string("person") + std::to_string(i) + "@example.org";
  const SmtpDialogue seen = Deliver({{"from", "me@example.org"}, {"to", to}, {"subject", "Hi"}}, "smtp::send(h, \"x\")");
  const size_t start = seen.data.find("To: ");
  // Cuts out the raw header, folds included, which relies on Subject following To.
  const std::string folded = seen.data.substr(start, seen.data.find("\nSubject: ") - start);
  EXPECT_NE(folded.find("\n "), std::string::npos) << folded;
  // Measures each physical line; the first counts the "To: " as well. The last has no line feed
  // left in the cut text, so its end is the end of the string.
  for (size_t at = 0, end; at < folded.size(); at = end + 1) {
    end = folded.find('\n', at);
    if (end == std::string::npos) end = folded.size();
    EXPECT_LE(end - at, 71u) << folded;
  }
  // Unfolded, a fold leaves a second blank after the comma.
  std::string unfolded = HeaderOf(seen.data, "To");
  // Removes one of the two blanks at each fold, which restores the ", " of the original list.
  for (size_t at; (at = unfolded.find("  ")) != std::string::npos;) unfolded.erase(at, 1);
  EXPECT_EQ(unfolded, to);
}

// Only the single ASCII line goes out as 7bit. A line feed alone is enough for quoted-printable,
// as "two\nlines" shows, and the bytes FC and DF become =FC and =DF.
TEST_F(SmtpFunction, BodiesAndTheirTransferEncodings) {
  struct Row {
    const char* body;
    const char* encoding;
    const char* sent;
  };
  // An encoded body ends with its own line end, before the one of the end
  // of the data.
  const Row rows[] = {
      {"one line", "7bit", "one line\n"},
      {"two\nlines", "quoted-printable", "two\nlines\n\n"},
      {"Gr\xFC\xDF" "e", "quoted-printable", "Gr=FC=DFe\n\n"},
      // Every line that begins with a period gets another, the first included.
      {".\r\nmid\n.x", "quoted-printable", "..\nmid\n..x\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    Set("b", Text(row.body));
    const SmtpDialogue seen = Deliver(kPlain, "smtp::send(h, b)");
    EXPECT_EQ(HeaderOf(seen.data, "Content-Transfer-Encoding"), row.encoding);
    EXPECT_EQ(BodyOf(seen.data), row.sent);
  }
}

TEST_F(SmtpFunction, OverlongAsciiLinesGoQuotedPrintable) {
  Set("b", Text(std::string(2000, 'x')));
  const SmtpDialogue seen = Deliver(kPlain, "smtp::send(h, b)");
  EXPECT_EQ(HeaderOf(seen.data, "Content-Transfer-Encoding"), "quoted-printable");
  const std::string body = BodyOf(seen.data);
  // 76 characters is the line limit of quoted-printable, counting the "=" of a soft line break.
  for (size_t at = 0, end; (end = body.find('\n', at)) != std::string::npos; at = end + 1) EXPECT_LE(end - at, 76u);
}

// The hyphen form wins over the underscore form, and that over the form without separator. The
// winner is neither first nor last in the first list, so position cannot decide. A stated type is
// sent as it is: the charset field adds nothing to it.
TEST_F(SmtpFunction, ContentTypeAliasesAndTheirPrecedence) {
  const SmtpDialogue both = Deliver({{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                                     {"contenttype", "text/a"}, {"content-type", "text/c"}, {"content_type", "text/b"}},
                                    "smtp::send(h, \"x\")");
  EXPECT_EQ(HeaderOf(both.data, "Content-Type"), "text/c");
  const SmtpDialogue two = Deliver({{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                                    {"contenttype", "text/a"}, {"content_type", "text/b"}, {"charset", "UTF-8"}},
                                   "smtp::send(h, \"x\")");
  EXPECT_EQ(HeaderOf(two.data, "Content-Type"), "text/b");
}

// The zone is the full offset of the instant, minutes included.
TEST_F(SmtpFunction, DateCarriesTheZonesFullOffset) {
  // Noon UTC, held still, so dates compare exactly. New York is five hours behind and shows 07:00;
  // Kolkata is five and a half ahead and shows 17:30.
  FakeClock clock(2026, 1, 15, 12, 0, 0);
  ScopedClock use(clock);
  struct Row {
    const char* zone;
    const char* date;
    const char* message_id_start;
  };
  const Row rows[] = {
      {"America/New_York", "Thu, 15 Jan 2026 07:00:00 -0500", "<20260115070000.000-"},
      {"Asia/Kolkata", "Thu, 15 Jan 2026 17:30:00 +0530", "<20260115173000.000-"},
      {"UTC", "Thu, 15 Jan 2026 12:00:00 +0000", "<20260115120000.000-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone);
    // Lasts for one row, so each zone is undone before the next is set.
    ScopedTimeZone zone(row.zone);
    const SmtpDialogue seen = Deliver(kPlain, "smtp::send(h, \"x\")");
    EXPECT_EQ(HeaderOf(seen.data, "Date"), row.date);
    // The first 20 characters are the bracket, 14 digits of local time, a point, three digits of
    // milliseconds and the hyphen. What follows is not fixed.
    EXPECT_EQ(HeaderOf(seen.data, "Message-ID").substr(0, 20), row.message_id_start);
  }
}

TEST_F(SmtpFunction, PortsAreWholeNumbers) {
  SmtpDialogue seen;
  {
    ScriptedTcpServer server([&seen](ScriptedTcpServer::Peer& peer) { AcceptEverything(peer, seen); });
    // Passes the port as a number instead of text, which Deliver cannot do, as it adds its own
    // port as a string.
    Set("h", HashOf(kPlain, "port", new ZenItem(static_cast<double>(server.port()), 0)));
    EXPECT_EQ(Run("smtp::send(h, \"x\")"), "bool true");
  }
  // HELO, MAIL, RCPT, DATA and QUIT: the session ran to its end.
  EXPECT_EQ(seen.commands.size(), 5u);
  // As text, the whole value has to be digits: trailing letters, a sign, a fraction and the empty
  // string are each refused, with the header named in the error.
  for (const char* port : {"25x", "-1", "", "2.5"}) {
    SCOPED_TRACE(port);
    Set("h", HashOf(kPlain, "port", Text(port)));
    const FunctionCase call[] = {{"", "smtp::send(h, \"x\")", "!S020 header=port"}};
    RunRows(call);
  }
}

// Failures of the server: the step, what was expected, what came.
TEST_F(SmtpFunction, ServerRepliesOutsideTheProtocolAreS021) {
  struct Row {
    std::function<void(ScriptedTcpServer::Peer&)> script;
    const char* expected;
  };
  // Reads one command before it replies, so the script keeps in step with the client. The command
  // itself is not checked here; the expected error names the one that failed.
  auto answer = [](ScriptedTcpServer::Peer& peer, const std::string& reply) {
    peer.ReadLine();
    peer.Send(reply);
  };
  // Each script follows the session up to the step that fails: the greeting, RCPT TO, DATA and
  // HELO. The third answers RCPT TO with 251, which counts as accepted, so the client goes on to
  // DATA; the connection then closes without a reply, reported as (NULL).
  const Row rows[] = {
      {[](ScriptedTcpServer::Peer& peer) { peer.Send("554 go away\r\n"); },
       "!S021 response=554 go away; expected=220; command=server greeting"},
      {[&](ScriptedTcpServer::Peer& peer) {
         peer.Send("220 in\r\n");
         answer(peer, "250 hi\r\n");
         answer(peer, "250 ok\r\n");
         answer(peer, "550 no such user\r\n");
       },
       "!S021 response=550 no such user; expected=250/251; command=RCPT TO:<you@example.org>"},
      {[&](ScriptedTcpServer::Peer& peer) {
         peer.Send("220 in\r\n");
         answer(peer, "250 hi\r\n");
         answer(peer, "250 ok\r\n");
         answer(peer, "251 forwarded\r\n");
         peer.ReadLine();  // DATA: the server closes
       },
       "!S021 response=(NULL); expected=354; command=DATA"},
      {[&](ScriptedTcpServer::Peer& peer) {
         peer.Send("220 in\r\n");
         answer(peer, "500 what\r\n");
       },
       "!S021 response=500 what; expected=250; command=HELO client.test"},
  };
  for (const Row& row : rows) {
    // A new server for each row, since a script serves one conversation from its greeting on.
    ScriptedTcpServer server(row.script);
    SetHeader("h", {{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                    {"port", std::to_string(server.port())}, {"client", "client.test"}});
    const FunctionCase call[] = {{"", "smtp::send(h, \"x\")", row.expected}};
    RunRows(call);
  }
}

TEST_F(SmtpFunction, MultiLineGreetingCountsAsOneReply) {
  SmtpDialogue seen;
  {
    ScriptedTcpServer server([&seen](ScriptedTcpServer::Peer& peer) {
      // Both lines have a hyphen after the code, which says that more follows. The greeting that
      // AcceptEverything sends next completes the reply; taken as replies of their own, these
      // lines would put the client one step ahead.
      peer.Send("220-first line\r\n220-second line\r\n");
      AcceptEverything(peer, seen);
    });
    SetHeader("h", {{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                    {"port", std::to_string(server.port())}});
    EXPECT_EQ(Run("smtp::send(h, \"x\")"), "bool true");
  }
  EXPECT_EQ(seen.commands.back(), "QUIT");
}

// A server that stops answering holds the request no longer than the reply
// limit; one that answers slowly but within it is waited for, whatever the
// connect timeout.
TEST_F(SmtpFunction, RepliesAreWaitedForWithinTheReplyLimit) {
  // The limit is a setting shared by all sends, returned by reference. One second keeps the wait
  // for the silent server short.
  smtp::ReplyLimitSeconds() = 1;
  {
    // Accepts the connection but never greets, so connecting succeeds and only the wait for the
    // reply can fail. Running out of time is reported like a closed connection, as (NULL).
    ScriptedTcpServer silent([](ScriptedTcpServer::Peer& peer) { peer.WaitForClose(); });
    SetHeader("h", {{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                    {"port", std::to_string(silent.port())}});
    const FunctionCase call[] = {
        {"", "smtp::send(h, \"x\")", "!S021 response=(NULL); expected=220; command=server greeting"}};
    RunRows(call);
  }
  // Has to be raised before the slow server starts: its two seconds would exceed the limit of one
  // set above. It also leaves the value for later tests.
  smtp::ReplyLimitSeconds() = 300;
  SmtpDialogue seen;
  {
    ScriptedTcpServer slow([&seen](ScriptedTcpServer::Peer& peer) {
      std::this_thread::sleep_for(std::chrono::seconds(2));  // a slow server, well inside the limit
      AcceptEverything(peer, seen);
    });
    // A connect timeout of 1 second against a greeting after 2: the call would fail if that
    // timeout also bounded the replies.
    Set("h", HashOf({{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                     {"port", std::to_string(slow.port())}},
                    "connect_timeout", new ZenItem(1.0, 0)));
    EXPECT_EQ(Run("smtp::send(h, \"x\")"), "bool true");
  }
  EXPECT_EQ(seen.commands.back(), "QUIT");
}

TEST_F(SmtpFunction, RefusedConnectionIsS023) {
  RefusingPort port;
  SetHeader("h", {{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "Hi"},
                  {"port", std::to_string(port.port())}});
  // Built as a named string because the row below keeps only a pointer to its characters.
  const std::string expected = "!S023 host=127.0.0.1; port=" + std::to_string(port.port());
  const FunctionCase call[] = {{"", "smtp::send(h, \"x\")", expected.c_str()}};
  RunRows(call);
}

// Line breaks that would add headers, recipients or commands are refused
// before anything is sent; so are malformed options and attachments.
TEST_F(SmtpFunction, RefusalsComeBeforeAnyConnection) {
  // Atomic because the server's script sets it while the test reads it from its own thread.
  std::atomic<bool> connected{false};
  ScriptedTcpServer server([&connected](ScriptedTcpServer::Peer&) { connected = true; });
  // Every header below carries this live port, so a send that got past its checks would really
  // connect and set the flag.
  const std::string port = std::to_string(server.port());
  // Each header or attachment list has a single defect, so the error shows which check caught it.
  SetHeader("from_break", {{"from", "me@example.org\r\nBcc: x@example.org"}, {"to", "y@example.org"}, {"subject", "s"}, {"port", port}});
  SetHeader("reply_break", {{"from", "me@example.org"}, {"to", "y@example.org"}, {"subject", "s"}, {"reply-to", "r@x\nX: 1"}, {"port", port}});
  SetHeader("to_break", {{"from", "me@example.org"}, {"to", "<a@b>\r\nRCPT TO:<c@d>"}, {"subject", "s"}, {"port", port}});
  SetHeader("mailer_break", {{"from", "me@example.org"}, {"to", "y@example.org"}, {"subject", "s"}, {"x-mailer", "m\r\n.\r\nQUIT"}, {"port", port}});
  SetHeader("good", {{"from", "me@example.org"}, {"to", "y@example.org"}, {"subject", "s"}, {"port", port}});
  SetHeader("no_from", {{"to", "y@example.org"}, {"subject", "s"}, {"port", port}});
  SetAttachments("name_break", {{{"filename", Text("a\r\nb.txt")}, {"data", Text("x")}}});
  // No extension and no content-type, so no type can be derived; the error therefore names
  // Content-Type, not filename.
  SetAttachments("no_dot", {{{"filename", Text("README")}, {"data", Text("x")}}});
  SetAttachments("no_data", {{{"filename", Text("a.txt")}}});
  SetAttachments("type_break", {{{"filename", Text("a.txt")}, {"content-type", Text("text/plain\r\nX: y")}, {"data", Text("x")}}});
  Set("not_a_list", Text("x"));
  // Set up in script because the second element must be a plain number, not a list of fields.
  // Attachments are counted from 1, so the error says number=2.
  stage::RunSetup(stage_, "second_not_list = [[filename => \"a.txt\", data => \"x\"], 5];");
  const FunctionCase rows[] = {
      {"", "smtp::send(from_break, \"x\")", "!S020 header=from"},
      {"", "smtp::send(reply_break, \"x\")", "!S020 header=reply-to"},
      {"", "smtp::send(to_break, \"x\")", "!S020 header=to"},
      {"", "smtp::send(mailer_break, \"x\")", "!S020 header=x-mailer"},
      {"", "smtp::send(no_from, \"x\")", "!S047 paramname=from"},
      {"", "smtp::send(good, \"x\", name_break)", "!S036 number=1; header=filename"},
      {"", "smtp::send(good, \"x\", no_dot)", "!S036 number=1; header=Content-Type"},
      {"", "smtp::send(good, \"x\", no_data)", "!S036 number=1; header=data"},
      {"", "smtp::send(good, \"x\", type_break)", "!S036 number=1; header=Content-Type"},
      {"", "smtp::send(good, \"x\", second_not_list)", "!S036 number=2; header=[sublist]"},
  };
  RunRows(rows);
  // Checked once after all rows: a connection by any of them would have set the flag.
  EXPECT_FALSE(connected);
}

}  // namespace
