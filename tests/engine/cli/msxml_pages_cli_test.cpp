// XML files and the MSXML functions on an instance whose pages live in a test
// directory, through `strovane-cli request`: the answer as the client sees it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Counts for each child process, not for a whole test, which may run many of them.
constexpr int kTimeoutMs = 30000;

// The first item has a uid, a title and an escaped "&"; the second has neither attribute, so it
// shows what becomes of an item that no translation can match.
constexpr char kData[] = "<?xml version=\"1.0\"?>\n<news><item uid=\"h1\" title=\"Headline\">Today &amp; more</item>"
                         "<item>plain</item></news>\n";
constexpr char kPlainStylesheet[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:template match=\"/\"><ul><xsl:for-each select=\"//item\"><li><xsl:value-of select=\".\"/></li>"
    "</xsl:for-each></ul></xsl:template>\n</xsl:stylesheet>\n";
// Writes the four parameters and one request variable, joined by "|". The product $n * 2 shows
// that n works as a number, and the namespace prefix req leads to the request object's
// GetVariable.
constexpr char kParameterStylesheet[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
    "xmlns:req=\"http://strovane.invalid/strovane-3/request\">\n<xsl:output method=\"text\"/>"
    "<xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:param name=\"b\"/><xsl:param name=\"d\"/>\n"
    "<xsl:template match=\"/\">[<xsl:value-of select=\"concat($s, '|', $n * 2, '|', $b, '|', $d, '|', "
    "req:GetVariable('input::x'))\"/>]</xsl:template>\n</xsl:stylesheet>\n";
// Writes "(title:text)" for each item, so the untranslated data gives "(Headline:Today &
// more)(:plain)". With the text method the "&" comes out unescaped.
constexpr char kItemTitles[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<xsl:output method=\"text\"/>"
    "<xsl:template match=\"/\"><xsl:for-each select=\"//item\">(<xsl:value-of select=\"@title\"/>:"
    "<xsl:value-of select=\".\"/>)</xsl:for-each></xsl:template>\n</xsl:stylesheet>\n";

// Every test starts with the same set of files, and each Request runs a process of its own. A page
// rewritten between two requests is therefore read by a new engine.
class MsxmlPages : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "pages/public");
    Page("data.xml", kData);
    Page("plain.xsl", kPlainStylesheet);
    Page("params.xsl", kParameterStylesheet);
    Page("titles.xsl", kItemTitles);
    // Ten characters in one line, where "</a>" comes while b is still open. The parse error is
    // expected at row 1, column 11, just behind them.
    Page("broken.xml", "<a><b></a>");
    // The letters around the call show that the result lands at its place in the page.
    Page("t.zml", "A${msxml::transform(\"/public/data.xml\", \"/public/plain.xsl\")}B");
  }
  std::string Page(const std::string& name, const std::string& text) { return dir_.Write("pages/public/" + name, text); }

  // The instance's default database, a SQLite file with the translation table.
  void UseTranslations() {
    const std::string database = dir_ / "app.db";
    // The guid is the file's path, the uid is that of the item, and an empty attr stands for the
    // element's text. German has text and title; French has only a title, and its modified column
    // is set.
    const platform::ProcessResult made = platform::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
         "c.execute('create table translation (guid varchar(255), uid varchar(255), attr varchar(255), "
         "lang varchar(15), modified integer, text text)'); "
         "c.executemany('insert into translation values (?,?,?,?,?,?)', "
         "[('/public/data.xml','h1','','de',None,'Heute & mehr'), ('/public/data.xml','h1','title','de',None,'Schlagzeile'), "
         "('/public/data.xml','h1','title','fr',1,'Modifie')]); c.commit()",
         database},
        kTimeoutMs);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    UseTestOdbcDrivers();
    AddTestDataSource("cli_msxml", "Driver=SQLite3\nDatabase=" + database + "\n");
    // From here on Request adds the database context and the ODBC variables, so this function has
    // to run before the requests that need the table.
    database_ = true;
  }

  platform::ProcessResult Request(const std::vector<std::string>& arguments) {
    const std::string instance = "msxml" + std::to_string(getpid());
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance;
    std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                         (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + dir_.path() + "\"\n" + key +
                         "\\Database Contexts]\n";
    // The key "Database Contexts" is named a second time here, now with a value; in a registry
    // file that adds to the same key.
    if (database_) {
      config += key + "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
                "\\Database Contexts\\main]\n\"database source\"=\"cli_msxml\"\n";
    }
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                                   "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    if (database_) {
      options.environment->push_back(std::string("ODBCSYSINI=") + getenv("ODBCSYSINI"));
      options.environment->push_back(std::string("ODBCINI=") + getenv("ODBCINI"));
    }
    // The arguments follow "request" unchanged, so a caller can put options such as "-H" before
    // the path.
    std::vector<std::string> command{STROVANE_CLI, "--instance", instance, "request"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return platform::RunProcess(command, kTimeoutMs, options);
  }
  static std::string Body(const std::string& answer) { return ReadCliAnswer(answer).body; }

  TempDir dir_;
  bool database_ = false;
};

// The functions' cases, and the XML files' own.
class MsxmlFunctions : public MsxmlPages {};
class XmlFile : public MsxmlPages {};

TEST_F(MsxmlFunctions, TransformWritesWhatXsltprocWritesInPlace) {
  // xsltproc takes the stylesheet first and the document second, the other way round from
  // msxml::transform.
  const platform::ProcessResult expected =
      platform::RunProcess({"/usr/bin/xsltproc", dir_ / "pages/public/plain.xsl", dir_ / "pages/public/data.xml"}, kTimeoutMs);
  // Fatal, so that an error message of xsltproc is not taken for the expected text.
  ASSERT_EQ(expected.exit_code, 0) << expected.output;
  const platform::ProcessResult page = Request({"/public/t.zml"});
  EXPECT_EQ(Body(page.output), "A" + expected.output + "B") << page.output;
}

TEST_F(MsxmlFunctions, ParametersAndTheRequestObjectReachTheStylesheet) {
  // Each value has another type: the string stays "Today", 2.5 is doubled to 5, the boolean
  // becomes "true", the datetime gets a "T" between date and time, and x comes from the query
  // string.
  Page("p.zml", "${msxml::transform(\"/public/data.xml\", \"/public/params.xsl\", [s => \"Today\", n => 2.5, b => true, d => (datetime)\"2026-12-14 10:30:00\"])}");
  const platform::ProcessResult page = Request({"/public/p.zml?x=from-request"});
  EXPECT_EQ(Body(page.output), "[Today|5|true|2026-12-14T10:30:00|from-request]") << page.output;
}

TEST_F(MsxmlFunctions, EdgeCases) {
  struct Case {
    const char* page;
    const char* expected;  // a part of the answer
  };
  // A missing document gives transform an empty result, while load_xml reports the same file as
  // not found. The "\\n" reaches the page as an escape, which moves the parse error to row 2.
  // Messages stand in the body HTML-escaped, hence "&gt;". In the last case an attribute set on
  // one loaded document is not seen in the other, so two loads of a file must not share a
  // document.
  const Case cases[] = {
      {"[${msxml::transform(\"/public/missing.xml\", \"/public/plain.xsl\")}]", "[]"},
      {"${var::d = msxml::parse_xml(\"<a><b>x</b></a>\")}${var::d.documentElement.tagName}", "a"},
      {"${msxml::parse_xml(\"<a>\\n<b></a>\")}", "MSXML parse error on row 2"},
      {"${msxml::load_xml(\"/public/broken.xml\")}", "MSXML parse error in file '/public/broken.xml' row 1, column 11"},
      {"${msxml::load_xml(\"/public/missing.xml\")}", "XML file not found"},
      {"${msxml::transform(\"/public/data.xml\", \"/public/plain.xsl\", [\"unnamed\"])}", "param_name.Length() &gt; 0"},
      {"${msxml::transform(\"/public/data.xml\", \"/public/plain.xsl\", [l => [1, 2]])}", "Conversion Error"},
      {"${msxml::get_processor(\"/public/missing.xsl\")}", "proc!=NULL"},
      {"${msxml::transform(\"/public/data.xml\", msxml::get_processor(\"/public/plain.xsl\"))}", "Not a DOMDocument"},
      {"${var::one = msxml::load_xml(\"/public/data.xml\")}${var::two = msxml::load_xml(\"/public/data.xml\")}"
       "${var::one.documentElement.setAttribute(\"x\", \"1\")}[${var::two.documentElement.getAttribute(\"x\")}]",
       "[]"},
  };
  for (const Case& c : cases) {
    // The same file is overwritten for each case.
    Page("e.zml", c.page);
    const platform::ProcessResult page = Request({"/public/e.zml"});
    EXPECT_NE(Body(page.output).find(c.expected), std::string::npos) << c.page << "\n" << page.output;
  }
}

TEST_F(XmlFile, IsServedAndAMissingOneIsNamedToPages) {
  const platform::ProcessResult served = Request({"/public/data.xml"});
  EXPECT_EQ(served.output.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << served.output;
  // The file is served byte for byte: its "&amp;" stays escaped and nothing is translated.
  EXPECT_EQ(Body(served.output), kData);

  // The same path is now tried in two ways: through load_xml the page has to name the missing
  // file, and asked for directly it is a 404.
  std::filesystem::remove(dir_ / "pages/public/data.xml");
  Page("l.zml", "${msxml::load_xml(\"/public/data.xml\")}");
  const platform::ProcessResult page = Request({"/public/l.zml"});
  EXPECT_NE(page.output.find("XML file not found"), std::string::npos) << page.output;
  EXPECT_NE(page.output.find("/public/data.xml"), std::string::npos) << page.output;
  const platform::ProcessResult direct = Request({"/public/data.xml"});
  EXPECT_EQ(direct.output.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << direct.output;
}

TEST_F(XmlFile, PerLanguageMastersAreTranslatedFromTheTable) {
  UseTranslations();
  Page("tr.zml", "${msxml::transform(\"/public/data.xml\", \"/public/titles.xsl\")}");
  struct Case {
    const char* language;
    const char* expected;
  };
  // In German both rows of h1 apply. In French the only row is the modified title, so both parts
  // keep the original. The second item has no uid and stays as it is throughout.
  const Case cases[] = {
      {"de", "(Schlagzeile:Heute & mehr)(:plain)"},  // "&" arrives as a character
      {"fr", "(Headline:Today & more)(:plain)"},    // a modified text is not applied
      {"", "(Headline:Today & more)(:plain)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"/public/tr.zml"};
    // An empty language sends no Accept-Language header at all, rather than an empty one.
    if (*c.language) arguments = {"-H", std::string("Accept-Language: ") + c.language, "/public/tr.zml"};
    const platform::ProcessResult page = Request(arguments);
    EXPECT_NE(Body(page.output).find(c.expected), std::string::npos) << c.language << "\n" << page.output;
  }
}

}  // namespace
