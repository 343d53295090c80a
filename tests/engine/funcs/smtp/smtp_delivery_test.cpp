// smtp::send to a real SMTP server (aiosmtpd, storing into a Maildir), the
// stored message read back with Python's email package (read_maildir.py):
// envelope, headers, RFC 2047 words, and every part decoded to the bytes
// that were sent.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "tests/engine/funcs/smtp/smtp_stage.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/smtp_sink.h"

namespace {

// Sends mail through the script function to a listening SMTP server and compares what a separate
// reader makes of the stored message. Send adds the sink's port to the header fields, runs the
// call and then has StoredMessage turn the reader's output into a map, which the tests query by
// header or part name. Each test has its own sink_, so the mailbox holds just the message that
// test sent. Expected parts are built by Part in the reader's format, so whole parts compare as
// single strings.
class SmtpFunction : public SmtpStage {
 protected:
  // The stored message as read_maildir.py prints it, by line name.
  std::map<std::string, std::string> StoredMessage() {
    const std::string command = "/usr/bin/python3 " KESTRO_TESTS_DIR "/engine/funcs/smtp/read_maildir.py " + sink_.maildir();
    std::map<std::string, std::string> fields;
    // pclose as the deleter also waits for the reader to end. If popen fails the pointer is null,
    // the loop is skipped, and the empty map fails the comparisons.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[65536];
    while (pipe && fgets(line, sizeof line, pipe.get())) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // Splits at the first tab only, so further tabs stay in the value. Lines without a tab are
      // dropped, and a repeated name keeps its last value.
      const size_t tab = text.find('\t');
      if (tab != std::string::npos) fields[text.substr(0, tab)] = text.substr(tab + 1);
    }
    return fields;
  }
  std::map<std::string, std::string> Send(MailFields fields, const std::string& call) {
    // Copied because the port is known only once the sink runs, while the caller's fields are
    // fixed.
    std::vector<std::pair<const char*, std::string>> all(fields);
    all.push_back({"port", std::to_string(sink_.port())});
    Set("h", HashOf(all));
    EXPECT_EQ(Run(call), "bool true") << call;
    return StoredMessage();
  }
  // "type|encoding|file name|hex" of a part, the hex with CR LF as LF (a
  // Maildir keeps line feeds).
  static std::string Part(const char* type, const char* encoding, const char* name, std::string bytes) {
    // Erases just the CR of each pair. Every round removes one pair, so the loop ends; a lone CR
    // or LF stays.
    for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
    return std::string(type) + "|" + encoding + "|" + name + "|" + HexOf(bytes);
  }

  // Stands in SetUp because the ASSERT macros return from their function and so cannot be used in
  // a constructor.
  void SetUp() override { ASSERT_TRUE(sink_.WaitUntilListening()) << "/usr/bin/python3 -m aiosmtpd (python3-aiosmtpd)"; }

  SmtpSink sink_;
};

TEST_F(SmtpFunction, MultipartMailArrivesWithEveryPartIntact) {
  std::string binary;
  // Steps of 7, cut to a byte, reach zero, values above 127, and both CR (i = 75) and LF (i = 38),
  // but never a CR directly followed by LF. Part therefore leaves this data unchanged, and the
  // comparison covers every byte.
  for (int i = 0; i < 100; ++i) binary += static_cast<char>(i * 7);
  // Three types must come from the file name's extension, with application/octet-stream for the
  // unknown one; the second attachment states its own.
  SetAttachments("files", {
                              {{"filename", Text("notes.txt")}, {"data", Text("plain ascii text")}},
                              {{"filename", Text("Bild \xE4.bin")}, {"content-type", Text("application/x-test")},
                               {"data", Bytes(binary)}},
                              {{"filename", Text("werte.csv")}, {"data", Text("a;b\n\xE4;\xF6\n")}},
                              {{"filename", Text("unknown.zzq")}, {"data", Bytes("z")}},
                          });
  Set("body", Text("Line one\nLine two with \xE4\n.leading dot\n"));
  auto stored = Send({{"from", "\"J\xFCrgen \xC4rger\" <sender@example.org>"},
                      {"to", "a@example.org; <b@example.org>, \"Bee Cee\" <c@example.org>, nobody"},
                      {"cc", "d@example.org"},
                      {"bcc", "hidden@example.org"},
                      {"reply-to", "r@example.org"},
                      {"subject", "Gr\xFC\xDF" "e"}},
                     "smtp::send(h, body, files)");
  EXPECT_EQ(stored["messages"], "1");
  EXPECT_EQ(stored["X-MailFrom"], "sender@example.org");
  // The envelope takes the addresses of to, cc and bcc. The entry without an @ gets no recipient
  // command but stays in the To header.
  EXPECT_EQ(stored["X-RcptTo"], "a@example.org, b@example.org, c@example.org, d@example.org, hidden@example.org");
  EXPECT_EQ(stored["To"], "a@example.org, <b@example.org>, \"Bee Cee\" <c@example.org>, nobody");
  EXPECT_EQ(stored["Cc"], "d@example.org");
  // The hidden recipient must be in the envelope, checked above, and in no header.
  EXPECT_EQ(stored.count("Bcc"), 0u);
  EXPECT_EQ(stored["Reply-To"], "r@example.org");
  // The header was sent as ISO-8859-1 and the reader prints UTF-8, so the single byte FC comes
  // back as C3 BC.
  EXPECT_EQ(stored["Subject decoded"], "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(stored["From"], "=?ISO-8859-1?q?J=FCrgen=20=C4rger?= <sender@example.org>");
  EXPECT_EQ(stored["MIME-Version"], "1.0");
  EXPECT_EQ(stored["Content-Transfer-Encoding"], "7bit");
  // The rest of the boundary is not fixed, so only the start is compared: rfind from position 0
  // can match nowhere else.
  EXPECT_EQ(stored["Content-Type"].rfind("multipart/mixed; boundary=\"----=_", 0), 0u) << stored["Content-Type"];
  EXPECT_EQ(stored["part 0"], Part("text/plain", "quoted-printable", "None",
                                   "Line one\nLine two with \xE4\n.leading dot\n"));
  EXPECT_EQ(stored["part 1"], Part("text/plain", "7bit", "notes.txt", "plain ascii text"));
  EXPECT_EQ(stored["part 2"], Part("application/x-test", "base64", "Bild \xC3\xA4.bin", binary));
  EXPECT_EQ(stored["part 3"], Part("text/csv", "quoted-printable", "werte.csv", "a;b\n\xE4;\xF6\n"));
  EXPECT_EQ(stored["part 4"], Part("application/octet-stream", "base64", "unknown.zzq", "z"));
}

TEST_F(SmtpFunction, LongAsciiLineArrivesQuotedPrintable) {
  // No byte here needs encoding; the line length alone forces quoted-printable.
  Set("body", Text(std::string(2000, 'x')));
  auto stored = Send({{"from", "me@example.org"}, {"to", "you@example.org"}, {"subject", "long"}}, "smtp::send(h, body)");
  EXPECT_EQ(stored["Content-Transfer-Encoding"], "quoted-printable");
  // The encoded text ends with a line end; the end of the data adds another.
  EXPECT_EQ(stored["part 0"], Part("text/plain", "quoted-printable", "None", std::string(2000, 'x') + "\n\n"));
  EXPECT_EQ(stored["X-RcptTo"], "you@example.org");
}

}  // namespace
