// The members of MSXML's documents and nodes as a page calls them: a
// document parsed with msxml::parse_xml, one member at work, and the
// document's XML afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/com/com_map.h"
#include "engine/core/comlayer/com_cache_layer.h"
#include "engine/foundation/files/temp_dir.h"
#include "engine/funcs/files/xml_save_writer.h"
#include "platform/msxml/msxml_classes.h"
#include "tests/engine/funcs/request_stage.h"

namespace {

// One row of the member table, played by DomMembersInAPage::Run as a request of its own: parse,
// setup statements, expression, then var::d.xml. The strings are pasted into page expressions as
// they stand, so they have to be valid there after C++ has removed its own escapes.
struct DomCase {
  const char* member;      // the member the row shows at work
  // Run puts this between double quotes without escaping, so attributes in it are written with
  // single quotes; a bare double quote would end the page's string early.
  const char* document;    // var::d is parsed from it, var::r is its element
  // Run cuts this at semicolons without looking at quotes, so a semicolon inside a string literal
  // would split the statement in two, and text after the last semicolon is dropped.
  const char* setup;       // statements run first, each ending in ';' ("" for none)
  const char* expression;  // what is checked
  const char* result;      // its text ("undef" for none), or "!" and the error's code
  // Compared even when the expression failed, which shows that a refused call left the document as
  // it was. It is "(not run)" where the error ended the page before this was read.
  const char* xml;         // var::d.xml afterwards
};

// Combined results put one node type in each decimal place. In the second row the text gives 3,
// the comment 8 * 10, the CDATA section 4 * 100 and the processing instruction 7 * 1000, together
// 7483. The expected XML is in the serializer's form, not the source's: attributes come back in
// double quotes, a namespace declaration stands before the attribute that uses its prefix, and
// "\r\n" separates nodes at document level.
constexpr DomCase kMembers[] = {
    // What a node is.
    {"nodeType", "<a/>", "", "var::r.nodeType", "1", "<a/>"},
    {"nodeType", "<a>t<!--c--><![CDATA[x]]><?p d?></a>", "",
     "var::r.firstChild.nodeType + var::r.childNodes.item(1).nodeType * 10 + "
     "var::r.childNodes.item(2).nodeType * 100 + var::r.lastChild.nodeType * 1000",
     "7483", "<a>t<!--c--><![CDATA[x]]><?p d?></a>"},
    {"nodeType", "<a n='1'/>", "", "var::d.nodeType * 10 + var::r.getAttributeNode(\"n\").nodeType", "92",
     "<a n=\"1\"/>"},
    {"nodeName", "<p:a xmlns:p='urn:p'>t</p:a>", "", "var::r.nodeName", "p:a", "<p:a xmlns:p=\"urn:p\">t</p:a>"},
    {"nodeName", "<a>t</a>", "", "var::r.firstChild.nodeName", "#text", "<a>t</a>"},
    {"nodeName", "<a/>", "", "var::d.createDocumentFragment().nodeName", "#document-fragment", "<a/>"},
    {"nodeValue", "<a>t</a>", "", "var::r.firstChild.nodeValue", "t", "<a>t</a>"},
    {"nodeValue", "<a>t</a>", "", "var::r.nodeValue", "undef", "<a>t</a>"},
    {"nodeValue", "<a><!--old--></a>", "var::c = var::r.firstChild; var::c.nodeValue = \"new\";", "var::c.nodeValue",
     "new", "<a><!--new--></a>"},
    {"nodeValue", "<a n='1'/>", "var::n = var::r.getAttributeNode(\"n\"); var::n.nodeValue = \"a&b\";",
     "var::n.nodeValue", "a&b", "<a n=\"a&amp;b\"/>"},
    // A property put that fails stops the page: no XML is read after it.
    {"nodeValue", "<a>t</a>", "", "var::r.nodeValue = \"x\"", "!S014", "(not run)"},
    // Where a node stands.
    {"parentNode", "<a><b/></a>", "", "var::r.firstChild.parentNode.nodeName", "a", "<a><b/></a>"},
    {"parentNode", "<a><b/></a>", "", "var::r.parentNode.nodeName", "#document", "<a><b/></a>"},
    {"parentNode", "<a n='1'/>", "", "var::r.getAttributeNode(\"n\").parentNode", "undef", "<a n=\"1\"/>"},
    {"parentNode", "<a/>", "", "var::d.createElement(\"x\").parentNode", "undef", "<a/>"},
    {"firstChild", "<a><b/><c/><d/></a>", "", "var::r.firstChild.nodeName", "b", "<a><b/><c/><d/></a>"},
    {"firstChild", "<a/>", "", "var::r.firstChild", "undef", "<a/>"},
    {"lastChild", "<a><b/><c/><d/></a>", "", "var::r.lastChild.nodeName", "d", "<a><b/><c/><d/></a>"},
    {"previousSibling", "<a><b/><c/><d/></a>", "", "var::r.lastChild.previousSibling.nodeName", "c",
     "<a><b/><c/><d/></a>"},
    {"previousSibling", "<a><b/><c/></a>", "", "var::r.firstChild.previousSibling", "undef", "<a><b/><c/></a>"},
    {"nextSibling", "<a><b/><c/><d/></a>", "", "var::r.firstChild.nextSibling.nodeName", "c", "<a><b/><c/><d/></a>"},
    {"nextSibling", "<a x='1' y='2'/>", "", "var::r.getAttributeNode(\"x\").nextSibling", "undef",
     "<a x=\"1\" y=\"2\"/>"},
    {"ownerDocument", "<a><b/></a>", "", "var::r.firstChild.ownerDocument.documentElement.nodeName", "a",
     "<a><b/></a>"},
    {"ownerDocument", "<a/>", "", "var::d.ownerDocument", "undef", "<a/>"},
    {"hasChildNodes", "<a><b/></a>", "", "var::r.hasChildNodes()", "true", "<a><b/></a>"},
    {"hasChildNodes", "<a><b/></a>", "", "var::r.firstChild.hasChildNodes()", "false", "<a><b/></a>"},
    // Attributes.
    {"attributes", "<a x='1' y='2'/>", "", "var::r.attributes.length", "2", "<a x=\"1\" y=\"2\"/>"},
    {"attributes", "<a x='1' y='2'/>", "", "var::r.attributes.item(1).nodeName", "y", "<a x=\"1\" y=\"2\"/>"},
    {"attributes", "<a x='1' y='2'/>", "", "var::r.attributes.item(2)", "undef", "<a x=\"1\" y=\"2\"/>"},
    {"attributes", "<a x='1' y='2'/>", "", "var::r.attributes.getNamedItem(\"x\").value", "1", "<a x=\"1\" y=\"2\"/>"},
    {"attributes", "<a x='1'/>", "", "var::r.attributes.getNamedItem(\"z\")", "undef", "<a x=\"1\"/>"},
    {"attributes", "<a x='1'/>", "var::m = var::r.attributes; var::r.setAttribute(\"y\", \"2\");", "var::m.length",
     "2", "<a x=\"1\" y=\"2\"/>"},
    {"attributes", "<a>t</a>", "", "var::r.firstChild.attributes", "undef", "<a>t</a>"},
    {"attributes", "<a x='1'/>", "var::n = var::d.createAttribute(\"z\"); var::n.value = \"3\";",
     "var::r.attributes.setNamedItem(var::n).name", "z", "<a x=\"1\" z=\"3\"/>"},
    {"attributes", "<a x='1' y='2'/>", "", "var::r.attributes.removeNamedItem(\"x\").value", "1", "<a y=\"2\"/>"},
    {"getAttributeNode", "<a p:x='1' xmlns:p='urn:p'/>", "", "var::r.getAttributeNode(\"p:x\").value", "1",
     "<a xmlns:p=\"urn:p\" p:x=\"1\"/>"},
    {"setAttributeNode", "<a x='1'/>", "var::n = var::d.createAttribute(\"x\"); var::n.value = \"2\";",
     "var::r.setAttributeNode(var::n).value", "1", "<a x=\"2\"/>"},
    {"removeAttributeNode", "<a x='1' y='2'/>", "", "var::r.removeAttributeNode(var::r.getAttributeNode(\"y\")).name",
     "y", "<a x=\"1\"/>"},
    // New nodes, put in place.
    {"createAttribute", "<a/>", "var::n = var::d.createAttribute(\"n\"); var::n.value = \"a<b\";",
     "var::r.setAttributeNode(var::n)", "undef", "<a n=\"a&lt;b\"/>"},
    {"createTextNode", "<a/>", "", "var::r.appendChild(var::d.createTextNode(\"a<b & c\")).nodeValue", "a<b & c",
     "<a>a&lt;b &amp; c</a>"},
    {"createCDATASection", "<a/>", "", "var::r.appendChild(var::d.createCDATASection(\"a<b\")).nodeName",
     "#cdata-section", "<a><![CDATA[a<b]]></a>"},
    {"createComment", "<a/>", "", "var::r.appendChild(var::d.createComment(\" c \")).text", " c ", "<a><!-- c --></a>"},
    {"createProcessingInstruction", "<a/>", "",
     "var::d.insertBefore(var::d.createProcessingInstruction(\"xml-stylesheet\", \"href='s.xsl'\"), var::r).target",
     "xml-stylesheet", "<?xml-stylesheet href='s.xsl'?>\r\n<a/>"},
    {"createElement", "<a/>", "", "var::d.createElement(\"1\")", "!S014", "<a/>"},
    // Children put in, taken out, replaced.
    {"appendChild", "<a><b/></a>", "", "var::r.appendChild(var::d.createElement(\"c\")).nodeName", "c",
     "<a><b/><c/></a>"},
    {"appendChild", "<a><b/><c/></a>", "", "var::r.appendChild(var::r.firstChild).nodeName", "b", "<a><c/><b/></a>"},
    {"appendChild", "<a/>", "", "var::d.appendChild(var::d.createComment(\"end\")).nodeType", "8", "<a/>\r\n<!--end-->"},
    {"appendChild", "<a n='1'/>", "", "var::r.getAttributeNode(\"n\").appendChild(var::d.createTextNode(\"2\")).text",
     "2", "<a n=\"12\"/>"},
    {"appendChild", "<a/>",
     "var::f = var::d.createDocumentFragment(); var::f.appendChild(var::d.createElement(\"x\")); "
     "var::f.appendChild(var::d.createTextNode(\"t\"));",
     "var::r.appendChild(var::f).hasChildNodes()", "false", "<a><x/>t</a>"},
    {"appendChild", "<a>t</a>", "", "var::r.firstChild.appendChild(var::d.createElement(\"x\"))", "!S014", "<a>t</a>"},
    {"appendChild", "<a><b/></a>", "", "var::r.firstChild.appendChild(var::r)", "!S014", "<a><b/></a>"},
    {"appendChild", "<a/>", "", "var::d.appendChild(var::d.createElement(\"x\"))", "!S014", "<a/>"},
    {"appendChild", "<a/>", "var::o = msxml::parse_xml(\"<o><p/></o>\");",
     "var::r.appendChild(var::o.documentElement.firstChild).nodeName", "p", "<a><p/></a>"},
    {"insertBefore", "<a><b/></a>", "", "var::r.insertBefore(var::d.createElement(\"c\"), var::r.firstChild).nodeName",
     "c", "<a><c/><b/></a>"},
    {"insertBefore", "<a><b/></a>", "", "var::r.insertBefore(var::d.createElement(\"c\")).nodeName", "c",
     "<a><b/><c/></a>"},
    {"insertBefore", "<a><b/><c/></a>", "", "var::r.insertBefore(var::r.lastChild, var::r.firstChild).nodeName", "c",
     "<a><c/><b/></a>"},
    {"insertBefore", "<a><b><c/></b></a>", "", "var::r.insertBefore(var::d.createElement(\"x\"), var::r.firstChild.firstChild)",
     "!S014", "<a><b><c/></b></a>"},
    {"replaceChild", "<a><b/><c/></a>", "", "var::r.replaceChild(var::d.createComment(\"x\"), var::r.firstChild).nodeName",
     "b", "<a><!--x--><c/></a>"},
    {"replaceChild", "<a><b/><c/></a>", "", "var::r.replaceChild(var::r.lastChild, var::r.firstChild).nodeName", "b",
     "<a><c/></a>"},
    {"replaceChild", "<a/>", "", "var::d.replaceChild(var::d.createElement(\"z\"), var::r).nodeName", "a", "<z/>"},
    {"removeChild", "<a><b/><c>t</c></a>", "", "var::r.removeChild(var::r.lastChild).xml", "<c>t</c>", "<a><b/></a>"},
    {"removeChild", "<a><b/></a>", "var::b = var::r.firstChild; var::r.removeChild(var::b);",
     "var::b.parentNode", "undef", "<a/>"},
    {"removeChild", "<a><b><c/></b></a>", "", "var::r.removeChild(var::r.firstChild.firstChild)", "!S014",
     "<a><b><c/></b></a>"},
    // Copies.
    {"cloneNode", "<a><b n='1'>t</b></a>", "", "var::r.appendChild(var::r.firstChild.cloneNode(true)).xml",
     "<b n=\"1\">t</b>", "<a><b n=\"1\">t</b><b n=\"1\">t</b></a>"},
    {"cloneNode", "<a><b n='1'>t</b></a>", "", "var::r.firstChild.cloneNode(false).xml", "<b n=\"1\"/>",
     "<a><b n=\"1\">t</b></a>"},
    {"cloneNode", "<a><b/></a>", "var::c = var::d.cloneNode(true); var::c.documentElement.setAttribute(\"x\", \"1\");",
     "var::c.xml", "<a x=\"1\"><b/></a>", "<a><b/></a>"},
    // Elements below.
    {"getElementsByTagName", "<a><b/><c><b/></c></a>", "", "var::d.getElementsByTagName(\"b\").length", "2",
     "<a><b/><c><b/></c></a>"},
    {"getElementsByTagName", "<a><b/><c><b/><d/></c></a>", "", "var::r.lastChild.getElementsByTagName(\"*\").length",
     "2", "<a><b/><c><b/><d/></c></a>"},
    {"normalize", "<a>x</a>", "var::r.appendChild(var::d.createTextNode(\"y\")); var::r.normalize();",
     "var::r.childNodes.length", "1", "<a>xy</a>"},
    // Text and the other character data.
    {"data", "<a>hello</a>", "var::t = var::r.firstChild; var::t.data = \"bye\";", "var::t.length", "3", "<a>bye</a>"},
    {"substringData", "<a>hello</a>", "", "var::r.firstChild.substringData(1, 3)", "ell", "<a>hello</a>"},
    {"substringData", "<a>hello</a>", "", "var::r.firstChild.substringData(9, 1)", "!S014", "<a>hello</a>"},
    {"appendData", "<a><!--ab--></a>", "var::r.firstChild.appendData(\"cd\");", "var::r.firstChild.length", "4",
     "<a><!--abcd--></a>"},
    {"insertData", "<a>ad</a>", "var::r.firstChild.insertData(1, \"bc\");", "var::r.text", "abcd", "<a>abcd</a>"},
    {"deleteData", "<a>abcd</a>", "var::r.firstChild.deleteData(1, 2);", "var::r.text", "ad", "<a>ad</a>"},
    {"replaceData", "<a>abcd</a>", "var::r.firstChild.replaceData(1, 2, \"X\");", "var::r.text", "aXd", "<a>aXd</a>"},
    {"splitText", "<a>abcd</a>", "", "var::r.firstChild.splitText(1).data", "bcd", "<a>abcd</a>"},
    {"splitText", "<a>abcd</a>", "var::r.firstChild.splitText(1);", "var::r.childNodes.length", "2", "<a>abcd</a>"},
    {"target", "<?p d?><a/>", "var::p = var::d.firstChild; var::p.data = \"e\";", "var::p.target", "p",
     "<?p e?>\r\n<a/>"},
};

// Fixture that serves small pages against an application whose file store is a fresh temporary
// directory. A test calls StartWithStore before its first Run; Run then sends a request and hands
// back the outcomes as a Ran, which the test compares as text. The COM cache and the XML save
// writer are installed for the fixture's lifetime, while the application can be replaced within a
// test.
class DomMembersInAPage : public RequestStage {
 protected:
  DomMembersInAPage() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-dom-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer it is given, so the pattern has to be a writable
    // string. The pointer it returns is that same buffer, which root_ copies before the pattern
    // goes out of scope.
    root_ = mkdtemp(pattern.data());
    InstallComCacheLayer();  // the application's start registers the MSXML classes
    InstallXmlSaveWriter();
  }
  ~DomMembersInAPage() override {
    // The application goes first, while the COM cache and the save writer are still installed and
    // its store directory still exists. The steps after it take those away.
    global_.reset();
    InstallComCache(nullptr);
    SetXmlSaveWriter(nullptr);
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing; an exception leaving a
    // destructor would end the whole test process.
    std::filesystem::remove_all(root_, ignored);
  }

  // The application with its file store in root_ and that quota.
  void StartWithStore(const char* quota) {
    global_.reset();  // the registry it watches goes next
    // The first text holds the registry values that place the store in root_ and set its quota;
    // the second names "main" as the default context, which is the name the database is configured
    // under just below.
    Configure("\"RFS Directory\"=\"" + root_ + "\"\n\"RFS Quota\"=\"" + quota + "\"\n",
              "\"Default Context\"=\"main\"\n");
    database_.Configure("main", "MAINDSN").tables = {{"ident", {}}};
    // Starting comes last, after the settings and the database have been configured for this
    // application.
    StartWith();
  }

  // What a row's request gave: the outcome of its expression (when the
  // page ran so far) and var::d.xml after it.
  struct Ran {
    // Owns the outcomes, including the error that Error() points to, so that pointer is good only
    // as long as this Ran lives.
    Served served;
    size_t at;  // the expression's index among the outcomes
    std::string Result() const { return Shown(served, at); }
    // Run puts var::d.xml directly behind the expression, hence the next index. When the
    // expression's error stopped the page there is no such outcome, and this gives "(not run)".
    std::string Xml() const { return Shown(served, at + 1); }
    // Null has two meanings: the expression succeeded, or the page stopped before reaching it.
    // Result() tells them apart, since it gives "(not run)" in the second case.
    const GErrMsg* Error() const { return at < served.outcomes.size() ? served.outcomes[at].error.get() : nullptr; }
  };

  // Parses `document` into var::d (its element var::r), runs the statements
  // of `setup` and the expression, then reads var::d.xml.
  Ran Run(const char* document, const char* setup, const std::string& expression) {
    // These two are outcomes 0 and 1 of each request, so setup statements start at index 2 and can
    // use var::d and var::r.
    std::vector<std::string> expressions{std::string("var::d = msxml::parse_xml(\"") + document + "\")",
                                         "var::r = var::d.documentElement"};
    const std::string statements = setup;
    // Takes the text before each semicolon as one expression. "var::c = var::r.firstChild;
    // var::c.nodeValue = \"new\";" gives two, the second with a leading blank because the search
    // goes on right after the semicolon. An empty setup gives none.
    for (size_t start = 0, end; (end = statements.find(';', start)) != std::string::npos; start = end + 1) {
      expressions.push_back(statements.substr(start, end - start));
    }
    expressions.push_back(expression);
    expressions.push_back("var::d.xml");
    // The expression is the last but one. With two setup statements there are 2 + 2 + 1 + 1 = 6
    // expressions, so it stands at index 4 and var::d.xml at 5. Adding another expression behind
    // it would need this offset changed.
    Ran ran{Get(expressions), expressions.size() - 2};
    // Checks what ran before the expression, so that a broken setup is reported as such and not
    // merely as a wrong result. The second bound is needed because a page that stops early has
    // fewer outcomes than expressions.
    for (size_t i = 0; i < ran.at && i < ran.served.outcomes.size(); ++i) {
      EXPECT_EQ(ran.served.outcomes[i].error, nullptr) << "setup " << expressions[i] << ": " << Shown(ran.served, i);
    }
    return ran;
  }

  // Turns an outcome into the text form used by the tables. The order of the checks matters: the
  // index is tested before the outcome is touched, and the error before the result is
  // dereferenced.
  static std::string Shown(const Served& served, size_t index) {
    if (index >= served.outcomes.size()) return "(not run)";
    const stage::Outcome& outcome = served.outcomes[index];
    if (outcome.error) return "!" + outcome.error->GetCode().str();
    return stage::FlatOf(*outcome.result);
  }

  // The file's bytes, "(none)" when there is no such file.
  static std::string ReadFile(const std::filesystem::path& file) {
    // Binary mode keeps line ends as they are on disk, since the tests compare exact bytes. A
    // missing file gives "(none)", which differs from the empty text of an empty file.
    std::ifstream in(file, std::ios::binary);
    if (!in) return "(none)";
    std::ostringstream bytes;
    // With an empty file this sets the fail state of the stream, as no character was inserted, but
    // str() still returns the empty text.
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Path of the temporary directory, used both in the store's configuration and by the tests when
  // they look for saved files directly on disk.
  std::string root_;
};

// One application serves the whole table. Rows do not build on each other's documents, because Run
// parses var::d anew for each of them.
TEST_F(DomMembersInAPage, EveryMemberChangesTheDocumentAsMsxmlDoes) {
  StartWithStore("0");
  for (const DomCase& c : kMembers) {
    // Many rows share a member name, so the trace adds the expression to tell which of them
    // failed.
    SCOPED_TRACE(std::string(c.member) + ": " + c.expression);
    const Ran ran = Run(c.document, c.setup, c.expression);
    EXPECT_EQ(ran.Result(), c.result);
    // For a refused change this is the real check: removing a grandchild from <a><b><c/></b></a>
    // gives !S014, and the XML must still contain <c/>.
    EXPECT_EQ(ran.Xml(), c.xml);
  }
}

// The members are in the type library, so the COM functions list them.
TEST_F(DomMembersInAPage, TheTypeLibraryListsEveryMember) {
  StartWithStore("0");
  struct Case {
    const char* expression;
    const char* expected;
  };
  // The members are looked up by lower-case keys such as insertbefore, while the expected
  // signatures keep the library's own spelling, insertBefore. The last row takes the first
  // property by index instead of by key.
  const Case cases[] = {
      {"com::methods(var::r, true).insertbefore",
       "IDispatch* insertBefore( IDispatch* child, variant[optional] before )"},
      {"com::methods(var::d, true).save", "hresult save( variant destination )"},
      {"com::methods(var::r.firstChild, true).splittext", "IDispatch* splitText( long offset )"},
      {"com::properties(var::r.attributes, true)[0]", "long length"},
  };
  for (const Case& c : cases) {
    // This document has an attribute, a text as first child and a comment as last child, so the
    // expressions can reach several kinds of node without any setup.
    EXPECT_EQ(Run("<a n='1'>t<!--c--></a>", "", c.expression).Result(), c.expected) << c.expression;
  }
}

// The library is registered, so each interface has its name, which the COM
// page shows with the MSXML flag it gives.
TEST_F(DomMembersInAPage, EveryInterfaceIsNamed) {
  StartWithStore("0");
  struct Case {
    const char* expression;
    const char* expected;
  };
  // The CDATA section, the processing instruction and the fragment are asked for their names
  // straight after creation, without being put into the document.
  const Case cases[] = {
      {"com::interfacename(var::d)", "IXMLDOMDocument2"},
      {"com::interfacename(var::r)", "IXMLDOMElement"},
      {"com::interfacename(var::r.getAttributeNode(\"n\"))", "IXMLDOMAttribute"},
      {"com::interfacename(var::r.firstChild)", "IXMLDOMText"},
      {"com::interfacename(var::r.lastChild)", "IXMLDOMComment"},
      {"com::interfacename(var::d.createCDATASection(\"x\"))", "IXMLDOMCDATASection"},
      {"com::interfacename(var::d.createProcessingInstruction(\"p\", \"x\"))", "IXMLDOMProcessingInstruction"},
      {"com::interfacename(var::d.createDocumentFragment())", "IXMLDOMDocumentFragment"},
      {"com::interfacename(var::r.attributes)", "IXMLDOMNamedNodeMap"},
      {"com::interfacename(var::r.childNodes)", "IXMLDOMNodeList"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("<a n='1'>t<!--c--></a>", "", c.expression).Result(), c.expected) << c.expression;
  }
  // Read after the loop, when the requests above have already worked with elements. The text
  // searched for stops at "idle for " because the time behind it differs from run to run.
  const std::string page = ComCache()->DisplayCOMCache().str();
  EXPECT_NE(page.find("*{2933BF86-7B36-11D2-B20E-00C04F983E60} (IXMLDOMElement) (idle for "), std::string::npos)
      << page;
}

// Saves one small document to several destinations, then checks on disk both what was written and
// that refused or rooted paths left no file in the wrong place. The quota of 1k leaves ample room:
// a saved file is 49 bytes, and two of them go into the store.
TEST_F(DomMembersInAPage, SaveWritesIntoTheFileStoreOrATemporaryFileOnly) {
  StartWithStore("1k");
  // Saving does not create directories, as the row with "missing/out.xml" shows, so the target
  // directory has to exist beforehand.
  std::filesystem::create_directory(root_ + "/reports");
  // Lies in the temporary directory but outside root_. The process id keeps test processes that
  // run at the same time from writing to the same file.
  const std::string temporary = GetTempDir().str() + "/kestro-dom-" + std::to_string(getpid()) + ".xml";
  const std::string to_temporary = "\"" + temporary + "\"";
  struct Case {
    // Being an expression, a path carries its own quotes. The row with a bare 1 passes a number,
    // to show that a destination which is not a path is refused too.
    std::string destination;  // an expression
    const char* result;       // "undef" when saved, else "!" and the error's code
    const char* reason;       // a text of the error's description
  };
  const Case cases[] = {
      {"\"reports/out.xml\"", "undef", ""},
      {"\"/reports/root.xml\"", "undef", ""},
      {to_temporary, "undef", ""},
      {"\"missing/out.xml\"", "!S014", "R005"},
      {"\"../out.xml\"", "!S014", "R004"},
      {"\"c:/out.xml\"", "!S014", "R003"},
      {"1", "!S014", "save writes to a path of the file store or a temporary file only"},
  };
  for (const Case& c : cases) {
    const std::string save = "var::d.save(" + c.destination + ")";
    // The semicolon of &#233; does no harm here, because Run splits the setup alone and not the
    // document.
    const Ran ran = Run("<a>&#233;</a>", "", save);
    EXPECT_EQ(ran.Result(), c.result) << save;
    // Saved rows have no error and skip this block. Should one of them fail, its empty reason
    // would match any description, so the comparison of the result above is what reports it.
    if (const GErrMsg* error = ran.Error()) {
      EXPECT_NE(stage::AttributeOf(*error, "description").find(c.reason), std::string::npos)
          << save << ": " << stage::AttributeOf(*error, "description");
    }
  }
  // Character 233 is written in UTF-8 as the two bytes C3 A9. Unlike var::d.xml, a saved file
  // starts with an XML declaration and ends its lines with a plain "\n". The '<' behind \xA9 also
  // ends the C++ escape; a hexadecimal digit there would be taken as part of it.
  const std::string saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xC3\xA9</a>\n";
  EXPECT_EQ(ReadFile(root_ + "/reports/out.xml"), saved);
  EXPECT_EQ(ReadFile(root_ + "/reports/root.xml"), saved);
  EXPECT_EQ(ReadFile(temporary), saved);
  // The fixture's destructor clears root_ alone, so this file has to be removed here. The checks
  // above are EXPECTs, which let the test go on to this line even when they fail.
  std::filesystem::remove(temporary);
  // A leading slash means the root of the store with the rest of the path kept:
  // "/reports/root.xml" went into reports and left nothing directly in root_.
  EXPECT_EQ(ReadFile(root_ + "/root.xml"), "(none)");
  // The place "../out.xml" would name if it were followed out of the store.
  EXPECT_EQ(ReadFile(std::filesystem::path(root_).parent_path() / "out.xml"), "(none)");
}

TEST_F(DomMembersInAPage, SaveKeepsToTheStoresQuotaAndReadOnlyStore) {
  // Both entries have to be of one type for the braced list to work. Class template argument
  // deduction turns the literals into const char*, so "0" and "10" fit together despite their
  // different lengths.
  for (const auto& [quota, code] : {std::pair{"0", "R010"}, std::pair{"10", "R006"}}) {
    // Restarts the application in each round, since the quota is part of its configuration; root_
    // stays the same.
    StartWithStore(quota);
    // The element alone is 35 bytes, more than the quota of 10 even before a declaration is added.
    const Ran ran = Run("<a>a text longer than ten bytes</a>", "", "var::d.save(\"out.xml\")");
    // An ASSERT because the lines below dereference the error. A failure here leaves the whole
    // test, including a quota still to come.
    ASSERT_NE(ran.Error(), nullptr) << quota;
    EXPECT_EQ(ran.Result(), "!S014");
    EXPECT_NE(stage::AttributeOf(*ran.Error(), "description").find(code), std::string::npos)
        << stage::AttributeOf(*ran.Error(), "description");
    // A refused save must not leave an empty or partly written file behind either; ReadFile would
    // give its bytes instead of "(none)".
    EXPECT_EQ(ReadFile(root_ + "/out.xml"), "(none)") << quota;
  }
}

}  // namespace
