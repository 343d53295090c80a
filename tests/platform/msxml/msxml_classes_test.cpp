/*
 * Drives the XML document, template and processor classes through IDispatch, as a script would,
 * and checks both their results and what they may reach. The fixture builds a directory with one
 * file inside the read root and one outside it, and a loopback listener shows whether anything
 * tried the network. A transformation follows a fixed path: a stylesheet document goes into a
 * template, the template makes a processor, and the processor takes an input, runs and holds the
 * output. Registration and the read root are set before each test and the read root is reset
 * afterwards, because they live outside the fixture.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/platform/msxml/msxml_dispatch.h"

namespace {

using namespace msxml_test;
namespace fs = std::filesystem;

// A failed load is recorded but does not stop the test: ASSERT cannot be used in a function that
// returns a value.
ComPtr<IDispatch> NewDocument(const std::string& xml) {
  ComPtr<IDispatch> document = Create(u"Msxml2.FreeThreadedDOMDocument.6.0");
  EXPECT_TRUE(LoadXml(document.get(), xml)) << xml;
  return document;
}

// The processor of `stylesheet` (a document) with `input` as its input.
ComPtr<IDispatch> NewProcessor(IDispatch* stylesheet, IDispatch* input) {
  ComPtr<IDispatch> templ = Create(u"Msxml2.XSLTemplate.6.0");
  // The stylesheet must be set before createProcessor, since the processor is made from it. It is
  // assigned by reference (PROPERTYPUTREF), while the input below is an ordinary property put.
  EXPECT_EQ(Call(templ.get(), "stylesheet", DISPATCH_PROPERTYPUTREF, {Object(stylesheet)}, nullptr), S_OK);
  ComPtr<IDispatch> processor = GetObject(templ.get(), "createProcessor", DISPATCH_METHOD, {});
  EXPECT_EQ(Call(processor.get(), "input", DISPATCH_PROPERTYPUT, {Object(input)}, nullptr), S_OK);
  return processor;
}

// The transformation's text output; "<failed>" when it fails.
std::string Transform(IDispatch* processor) {
  Value done;
  // The output is read only after a transform that succeeded, so "<failed>" cannot be confused
  // with output left from an earlier run.
  if (FAILED(Call(processor, "transform", DISPATCH_METHOD, {}, &done))) return "<failed>";
  return Get(processor, "output");
}

// A listener on a free loopback port that tells whether anyone connected.
class LoopbackListener {
 public:
  LoopbackListener() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `address` is still 0, which lets the kernel pick a free one; parallel test runs
    // therefore do not collide.
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 8);
    socklen_t length = sizeof address;
    // Reads back the port the kernel chose; it arrives in network byte order.
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { close(socket_); }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // A finished connect waits in the backlog: no waiting needed to see it.
  bool WasConnected() const {
    // A listening socket becomes readable once a connection is waiting to be accepted. Nobody
    // calls accept here, so a connection stays visible until the check, and the timeout of 0 makes
    // poll return at once.
    pollfd waiting{socket_, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

class MsxmlClasses : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    base_ = fs::temp_directory_path() / ("msxml-test-" + std::to_string(getpid()));
    root_ = base_ / "source";
    fs::create_directories(root_);
    // Lies beside the read root, not in it. Its text contains "secret", the word the tests search
    // for to see whether the file was read.
    Write(base_ / "outside.xml", "<secret>outside-secret</secret>");
    Write(root_ / "inside.xml", "<data>inside-value</data>");
    RegisterMsxmlClasses();
    SetXmlReadRoot(root_.string());
  }
  void TearDown() override {
    // Reset before the directory it named is deleted, so later tests do not inherit a root that is
    // gone.
    SetXmlReadRoot("");
    fs::remove_all(base_);
  }
  // The stream is a temporary, so the file is flushed and closed by the time the function returns.
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  // A stylesheet document whose URL lies in the source directory.
  ComPtr<IDispatch> Stylesheet(const std::string& xml) {
    ComPtr<IDispatch> document = Create(u"Msxml2.FreeThreadedDOMDocument.6.0");
    // Set before loading, so that relative names such as document('inside.xml') resolve against
    // the source directory. page.xsl itself does not exist; only its place matters.
    SetXmlDocumentUrl(document.get(), (root_ / "page.xsl").string());
    EXPECT_TRUE(LoadXml(document.get(), xml)) << xml;
    return document;
  }

  fs::path base_;
  fs::path root_;
};

TEST_F(MsxmlClasses, ReadAndBuildDocumentsThroughDispatch) {
  ComPtr<IDispatch> document = NewDocument("<list kind='a'><item>one</item><item>two &amp; more</item></list>");
  ComPtr<IDispatch> root = GetObject(document.get(), "documentElement", DISPATCH_PROPERTYGET, {});
  Value kind;
  ASSERT_EQ(Call(root.get(), "getAttribute", DISPATCH_METHOD, {Text("kind")}, &kind), S_OK);
  EXPECT_EQ(kind.Text(), "a");
  ComPtr<IDispatch> items = GetObject(document.get(), "selectNodes", DISPATCH_METHOD, {Text("//item")});
  EXPECT_EQ(Get(items.get(), "length"), "2");
  // Items count from 0, so 1 is the second one.
  ComPtr<IDispatch> second = GetObject(items.get(), "item", DISPATCH_PROPERTYGET, {Number(1)});
  EXPECT_EQ(Get(second.get(), "text"), "two & more");

  ComPtr<IDispatch> added = GetObject(document.get(), "createElement", DISPATCH_METHOD, {Text("item")});
  // Set as plain text and escaped only when written: a<b comes out as a&lt;b, just as the loaded
  // &amp; reads back as &.
  ASSERT_EQ(Call(added.get(), "text", DISPATCH_PROPERTYPUT, {Text("a<b")}, nullptr), S_OK);
  ASSERT_EQ(Call(added.get(), "setAttribute", DISPATCH_METHOD, {Text("n"), Number(3)}, nullptr), S_OK);
  ASSERT_EQ(Call(root.get(), "appendChild", DISPATCH_METHOD, {Object(added.get())}, nullptr), S_OK);
  EXPECT_EQ(Get(root.get(), "xml"),
            "<list kind=\"a\"><item>one</item><item>two &amp; more</item><item n=\"3\">a&lt;b</item></list>");
  Value unknown;
  EXPECT_EQ(Call(root.get(), "nodeTypedValue", DISPATCH_PROPERTYGET, {}, &unknown), DISP_E_UNKNOWNNAME)
      << "members outside the type library are unknown";
}

TEST_F(MsxmlClasses, CloneOfTheDocumentElementBecomesAnotherDocument) {
  ComPtr<IDispatch> master = NewDocument("<?xml version='1.0'?><!--c--><a><b/></a>");
  ComPtr<IDispatch> root = GetObject(master.get(), "documentElement", DISPATCH_PROPERTYGET, {});
  // The copy is made by the master's document and then handed to another one. The attribute set
  // afterwards must show in the clone only, which proves that the two trees share no nodes.
  ComPtr<IDispatch> copy = GetObject(root.get(), "cloneNode", DISPATCH_METHOD, {Flag(true)});
  ComPtr<IDispatch> clone = Create(u"Msxml2.FreeThreadedDOMDocument.6.0");
  ASSERT_EQ(Call(clone.get(), "documentElement", DISPATCH_PROPERTYPUTREF, {Object(copy.get())}, nullptr), S_OK);
  ComPtr<IDispatch> clone_root = GetObject(clone.get(), "documentElement", DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(Call(clone_root.get(), "setAttribute", DISPATCH_METHOD, {Text("x"), Text("1")}, nullptr), S_OK);
  EXPECT_EQ(Get(clone.get(), "xml"), "<a x=\"1\"><b/></a>");
  // The xml property leaves out the declaration and ends the line after the leading comment with
  // CR LF.
  EXPECT_EQ(Get(master.get(), "xml"), "<!--c-->\r\n<a><b/></a>") << "the master is untouched";
}

TEST_F(MsxmlClasses, ParseErrorGivesLineColumnSourceLineAndReason) {
  ComPtr<IDispatch> document = Create(u"Msxml2.DOMDocument.6.0");
  EXPECT_FALSE(LoadXml(document.get(), "<a>\n  <b>text\n</a>"));
  ComPtr<IDispatch> error = GetObject(document.get(), "parseError", DISPATCH_PROPERTYGET, {});
  EXPECT_NE(Get(error.get(), "errorCode"), "0");
  EXPECT_EQ(Get(error.get(), "line"), "3");
  EXPECT_EQ(Get(error.get(), "srcText"), "</a>");
  EXPECT_NE(Get(error.get(), "linepos"), "0");
  EXPECT_NE(Get(error.get(), "reason").find("mismatch"), std::string::npos) << Get(error.get(), "reason");

  ComPtr<IDispatch> good = NewDocument("<a/>");
  EXPECT_EQ(Get(GetObject(good.get(), "parseError", DISPATCH_PROPERTYGET, {}).get(), "errorCode"), "0");
}

TEST_F(MsxmlClasses, LoadingAPathIsRefused) {
  ComPtr<IDispatch> document = Create(u"Msxml2.DOMDocument.6.0");
  Value loaded;
  // The file exists and lies inside the read root, so the refusal is about loading by path at all,
  // not about where the file is.
  EXPECT_EQ(Call(document.get(), "load", DISPATCH_METHOD, {Text((root_ / "inside.xml").c_str())}, &loaded),
            E_ACCESSDENIED);
}

TEST_F(MsxmlClasses, UntrustedDocumentsReadAndFetchNothing) {
  LoopbackListener server;
  struct Case {
    const char* what;
    std::string xml;
  };
  const Case cases[] = {
      {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + (base_ / "outside.xml").string() + "\">]><a>&x;</a>"},
      {"external entity by URL", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + server.Url("/e") + "\">]><a>&x;</a>"},
      {"external DTD", "<!DOCTYPE a SYSTEM \"" + server.Url("/a.dtd") + "\"><a>&x;</a>"},
      {"parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + server.Url("/p") + "\"> %p;]><a/>"},
  };
  for (const Case& c : cases) {
    ComPtr<IDispatch> document = Create(u"Msxml2.FreeThreadedDOMDocument.6.0");
    for (const char* property : {"ProhibitDTD", "AllowDocumentFunction"}) {
      // True for all names not starting with P: ProhibitDTD becomes false and
      // AllowDocumentFunction true. Both settings are thus at their most permissive, and the test
      // does not pass merely because DTDs are switched off.
      EXPECT_EQ(Call(document.get(), "setProperty", DISPATCH_METHOD, {Text(property), Flag(property[0] != 'P')}, nullptr),
                S_OK);
    }
    // The result is ignored on purpose: the document may fail to load or load without the entity,
    // as long as no outside content appears in it.
    LoadXml(document.get(), c.xml);
    EXPECT_EQ(Get(document.get(), "xml").find("outside-secret"), std::string::npos) << c.what;
  }
  // One check covers all cases, because a connection made by any of them would still be waiting in
  // the backlog.
  EXPECT_FALSE(server.WasConnected());
}

TEST_F(MsxmlClasses, InternalEntitiesExpandWithinLimits) {
  ComPtr<IDispatch> document = NewDocument("<!DOCTYPE a [<!ENTITY n \"R&amp;D\">]><a>&n;</a>");
  EXPECT_EQ(Get(document.get(), "text"), "R&D");

  // Each entity refers ten times to the one before, so l1 is 10 times "ha" and l12 is 10^12 times,
  // about two trillion characters from a short source. The parser has to stop with a parse error
  // instead of expanding it.
  std::string laughs = "<!DOCTYPE l [<!ENTITY l0 \"ha\">";
  for (int i = 1; i <= 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><l>&l12;</l>";
  ComPtr<IDispatch> bomb = Create(u"Msxml2.DOMDocument.6.0");
  EXPECT_FALSE(LoadXml(bomb.get(), laughs));
  EXPECT_NE(Get(GetObject(bomb.get(), "parseError", DISPATCH_PROPERTYGET, {}).get(), "errorCode"), "0");
}

TEST_F(MsxmlClasses, StylesheetsReadOnlyBelowTheSourceDirectory) {
  LoopbackListener server;
  ComPtr<IDispatch> input = NewDocument("<in/>");
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"a file inside", "<xsl:value-of select=\"document('inside.xml')/data\"/>", "inside-value"},
      {"a file outside", "<xsl:value-of select=\"document('../outside.xml')/secret\"/>", ""},
      {"an absolute path outside", "<xsl:value-of select=\"document('" + (base_ / "outside.xml").string() + "')\"/>", ""},
      {"a URL", "<xsl:value-of select=\"document('" + server.Url("/d.xml") + "')\"/>", ""},
  };
  for (const Case& c : cases) {
    ComPtr<IDispatch> style = Stylesheet(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/><xsl:template match='/'>" + c.body + "</xsl:template></xsl:stylesheet>");
    ComPtr<IDispatch> processor = NewProcessor(style.get(), input.get());
    const std::string output = Transform(processor.get());
    // An empty expectation means only that the secret must not appear; a transformation that fails
    // outright passes too.
    if (c.expected.empty()) {
      EXPECT_EQ(output.find("secret"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(output, c.expected) << c.what;
    }
  }
  EXPECT_FALSE(server.WasConnected());
}

TEST_F(MsxmlClasses, StylesheetsWriteNoFiles) {
  ComPtr<IDispatch> input = NewDocument("<in/>");
  ComPtr<IDispatch> style = Stylesheet(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
      "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
      "<xsl:template match='/'><exsl:document href='written/out.txt' method='text'>x</exsl:document>"
      "</xsl:template></xsl:stylesheet>");
  ComPtr<IDispatch> processor = NewProcessor(style.get(), input.get());
  // exsl:document would create a file, and the whole transformation has to fail, not just skip
  // that element.
  EXPECT_EQ(Transform(processor.get()), "<failed>");
  // The relative href could be resolved against the stylesheet's directory or the working
  // directory, so both are checked.
  EXPECT_FALSE(fs::exists(root_ / "written"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "written"));
}

TEST_F(MsxmlClasses, ParametersReachTheStylesheetByType) {
  ComPtr<IDispatch> input = NewDocument("<in/>");
  ComPtr<IDispatch> style = Stylesheet(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='text'/><xsl:param name='s'/><xsl:param name='n'/><xsl:param name='b'/>"
      "<xsl:template match='/'><xsl:value-of select=\"concat($s, '|', $n * 2, '|', boolean($b))\"/>"
      "</xsl:template></xsl:stylesheet>");
  ComPtr<IDispatch> processor = NewProcessor(style.get(), input.get());
  // Each value shows a different mistake. The string has both kinds of quotes, which no single
  // XPath 1.0 literal can hold, so it must be passed as a value and not as an expression. The
  // number gives 2.5 * 2 = 5. The flag must arrive as a boolean, because the text "false" is a
  // non-empty string and boolean() would make it true.
  for (auto& [name, value] : std::vector<std::pair<const char*, VARIANT>>{
           {"s", Text("it's \"quoted\"")}, {"n", Number(2.5)}, {"b", Flag(false)}}) {
    ASSERT_EQ(Call(processor.get(), "addParameter", DISPATCH_METHOD, {Text(name), value}, nullptr), S_OK);
  }
  EXPECT_EQ(Transform(processor.get()), "it's \"quoted\"|5|false");
}

TEST_F(MsxmlClasses, ThreadsShareOneTemplateAndOneMaster) {
  ComPtr<IDispatch> master = NewDocument("<list><item>1</item><item>2</item></list>");
  ComPtr<IDispatch> style = Stylesheet(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='text'/><xsl:template match='/'><xsl:value-of select='sum(//item)'/></xsl:template>"
      "</xsl:stylesheet>");
  ComPtr<IDispatch> templ = Create(u"Msxml2.XSLTemplate.6.0");
  ASSERT_EQ(Call(templ.get(), "stylesheet", DISPATCH_PROPERTYPUTREF, {Object(style.get())}, nullptr), S_OK);
  // Sized before the threads start and not resized while they run, so each thread can write its
  // own element without a lock.
  std::vector<std::string> outputs(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < outputs.size(); ++t) {
    threads.emplace_back([&, t] {
      // Four threads with 20 rounds each make 80 transformations from one template. Each round
      // also clones the master's root while other threads may be reading the same tree as their
      // input.
      for (int round = 0; round < 20; ++round) {
        ComPtr<IDispatch> root = GetObject(master.get(), "documentElement", DISPATCH_PROPERTYGET, {});
        ComPtr<IDispatch> copy = GetObject(root.get(), "cloneNode", DISPATCH_METHOD, {Flag(true)});
        ComPtr<IDispatch> processor = GetObject(templ.get(), "createProcessor", DISPATCH_METHOD, {});
        Call(processor.get(), "input", DISPATCH_PROPERTYPUT, {Object(master.get())}, nullptr);
        outputs[t] = Transform(processor.get());
      }
    });
  }
  // All threads must have finished before the outputs are read. Each element holds its thread's
  // last round, and the sum of items 1 and 2 is 3.
  for (std::thread& thread : threads) thread.join();
  for (const std::string& output : outputs) EXPECT_EQ(output, "3");
}

}  // namespace
