// Node objects as scripts hold them: one object per node, nodes that outlive
// their place in the document or the document object itself, refusals that
// say why, and saving through the program's writer. Run under the address
// sanitizer these find freed nodes used and nodes never freed.
#include <string>
#include <vector>

#include "platform/com/error_info.h"
#include "tests/platform/msxml/msxml_dispatch.h"

namespace {

using namespace msxml_test;

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
// stand in a function that returns one. After a failed load the document is still returned and the
// test goes on with it.
ComPtr<IDispatch> NewDocument(const std::string& xml) {
  ComPtr<IDispatch> document = Create(u"Msxml2.FreeThreadedDOMDocument.6.0");
  EXPECT_TRUE(LoadXml(document.get(), xml)) << xml;
  return document;
}

ComPtr<IDispatch> Root(IDispatch* document) {
  return GetObject(document, "documentElement", DISPATCH_PROPERTYGET, {});
}

// Calls and answers the exception's description, "" when the call did not
// fail with one.
std::string Refusal(IDispatch* object, const char* name, std::vector<VARIANT> args) {
  // Widens char by char, which is right for ASCII member names only.
  std::u16string wide(name, name + std::char_traits<char>::length(name));
  const char16_t* names[] = {wide.c_str()};
  DISPID member = 0;
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &member), S_OK) << name;
  // DISPPARAMS lists arguments last to first: for insertBefore(text, root), rgvarg[0] is root and
  // rgvarg[1] is text.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
  // Zeroed so that the strings are null when the call sets no exception; freeing a null BSTR does
  // nothing.
  EXCEPINFO exception{};
  Value result;
  const HRESULT hr = object->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, &result.v, &exception, nullptr);
  // The arguments are used up here. The vectors hold plain copies of the same VARIANTs, so a
  // caller must neither clear nor pass them again, or their references would be released twice.
  for (VARIANT& arg : reversed) VariantClear(&arg);
  // Copied to UTF-8 before the BSTR is freed on the next line.
  const std::string description = BstrToUtf8(exception.bstrDescription);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  // A failure with any other code also gives "". The tests look for non-empty text, so such a
  // failure cannot pass for the expected refusal.
  return hr == DISP_E_EXCEPTION ? description : std::string();
}

TEST(DomNodes, ANodeReachedTwiceIsOneObject) {
  ComPtr<IDispatch> document = NewDocument("<a><b/></a>");
  ComPtr<IDispatch> root = Root(document.get());
  // Compares interface pointers, not contents: scripts that compare nodes by identity depend on
  // this. It holds while somebody keeps the object, here `root`.
  EXPECT_EQ(Root(document.get()).get(), root.get());
  ComPtr<IDispatch> child = GetObject(root.get(), "firstChild", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(GetObject(child.get(), "parentNode", DISPATCH_PROPERTYGET, {}).get(), root.get());
  EXPECT_EQ(GetObject(root.get(), "ownerDocument", DISPATCH_PROPERTYGET, {}).get(), document.get());
  // Once nobody holds it, the next visit makes a new object of the same node.
  child = ComPtr<IDispatch>();
  EXPECT_EQ(Get(GetObject(root.get(), "lastChild", DISPATCH_PROPERTYGET, {}).get(), "nodeName"), "b");
}

TEST(DomNodes, NodesOutliveTheirPlaceAndTheirDocument) {
  // Each case takes a node out of a document in its own way, or leaves it there, and hands back
  // the only reference that is kept.
  struct Case {
    const char* what;
    const char* xml;
    // Makes the node that is held, from the document (and its element).
    ComPtr<IDispatch> (*held)(IDispatch* document, IDispatch* root);
    const char* markup;  // the held node's xml once the document object is gone
  };
  const Case cases[] = {
      {"removed", "<a><b>x</b></a>",
       [](IDispatch*, IDispatch* root) {
         ComPtr<IDispatch> child = GetObject(root, "firstChild", DISPATCH_PROPERTYGET, {});
         return GetObject(root, "removeChild", DISPATCH_METHOD, {Object(child.get())});
       },
       "<b>x</b>"},
      {"replaced", "<a><b>x</b></a>",
       [](IDispatch* document, IDispatch* root) {
         ComPtr<IDispatch> child = GetObject(root, "firstChild", DISPATCH_PROPERTYGET, {});
         ComPtr<IDispatch> made = GetObject(document, "createElement", DISPATCH_METHOD, {Text("c")});
         return GetObject(root, "replaceChild", DISPATCH_METHOD, {Object(made.get()), Object(child.get())});
       },
       "<b>x</b>"},
      {"text overwritten", "<a><b>x</b></a>",
       [](IDispatch*, IDispatch* root) {
         ComPtr<IDispatch> text = GetObject(root, "selectSingleNode", DISPATCH_METHOD, {Text("b/text()")});
         // Setting the text of <a> replaces all its children, so <b> and the text node inside it
         // leave the tree while `text` is still held. It must keep its "x" and not turn into "y".
         Call(root, "text", DISPATCH_PROPERTYPUT, {Text("y")}, nullptr);
         return text;
       },
       "x"},
      {"created, never placed", "<a/>",
       [](IDispatch* document, IDispatch*) { return GetObject(document, "createComment", DISPATCH_METHOD, {Text("c")}); },
       "<!--c-->"},
      {"cloned", "<a><b/></a>",
       [](IDispatch*, IDispatch* root) { return GetObject(root, "cloneNode", DISPATCH_METHOD, {Flag(true)}); },
       "<a><b/></a>"},
      {"still in place", "<a><b/></a>",
       [](IDispatch*, IDispatch* root) { return GetObject(root, "lastChild", DISPATCH_PROPERTYGET, {}); },
       "<b/>"},
      {"an attribute removed", "<a n='1'/>",
       [](IDispatch*, IDispatch* root) {
         ComPtr<IDispatch> attribute = GetObject(root, "getAttributeNode", DISPATCH_METHOD, {Text("n")});
         // Removed by name while its node object is held; the node must keep both name and value
         // to give n="1" afterwards.
         Call(root, "removeAttribute", DISPATCH_METHOD, {Text("n")}, nullptr);
         return attribute;
       },
       "n=\"1\""},
  };
  for (const Case& c : cases) {
    ComPtr<IDispatch> document = NewDocument(c.xml);
    // The root reference is a temporary that ends with this statement, so from here on only
    // `document` and `held` keep anything alive.
    ComPtr<IDispatch> held = c.held(document.get(), Root(document.get()).get());
    ASSERT_TRUE(held) << c.what;
    // Drops the document object before the markup is read. For a node still in place, the tree
    // around it must live on through `held` alone.
    document = ComPtr<IDispatch>();
    EXPECT_EQ(Get(held.get(), "xml"), c.markup) << c.what;
  }
}

// Detached nodes that hold one another, are placed, taken out and placed
// again: each is freed once, with its tree.
TEST(DomNodes, NodesMovedAgainAndAgainAreFreedOnce) {
  ComPtr<IDispatch> document = NewDocument("<a/>");
  ComPtr<IDispatch> root = Root(document.get());
  ComPtr<IDispatch> outer = GetObject(document.get(), "createElement", DISPATCH_METHOD, {Text("outer")});
  ComPtr<IDispatch> inner = GetObject(document.get(), "createElement", DISPATCH_METHOD, {Text("inner")});
  ASSERT_EQ(Call(outer.get(), "appendChild", DISPATCH_METHOD, {Object(inner.get())}, nullptr), S_OK);
  // One round takes inner from outer to root, out of every tree, and back under outer. The first
  // append moves a node that already has a parent, so it must be unlinked there before it is
  // placed. Three rounds repeat every change of owner, so a count that drifts shows up.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Call(root.get(), "appendChild", DISPATCH_METHOD, {Object(inner.get())}, nullptr), S_OK);
    ASSERT_EQ(Call(root.get(), "removeChild", DISPATCH_METHOD, {Object(inner.get())}, nullptr), S_OK);
    ASSERT_EQ(Call(outer.get(), "appendChild", DISPATCH_METHOD, {Object(inner.get())}, nullptr), S_OK);
  }
  ComPtr<IDispatch> fragment = GetObject(document.get(), "createDocumentFragment", DISPATCH_METHOD, {});
  ASSERT_EQ(Call(fragment.get(), "appendChild", DISPATCH_METHOD, {Object(outer.get())}, nullptr), S_OK);
  // Each round ends with inner back under outer, so root has no children left, and the fragment
  // now holds both nodes.
  EXPECT_EQ(Get(root.get(), "xml"), "<a/>");
  EXPECT_EQ(Get(fragment.get(), "xml"), "<outer><inner/></outer>");
  // The fragment's children move; the fragment stays, empty.
  ASSERT_EQ(Call(root.get(), "appendChild", DISPATCH_METHOD, {Object(fragment.get())}, nullptr), S_OK);
  EXPECT_EQ(Get(root.get(), "xml"), "<a><outer><inner/></outer></a>");
  EXPECT_EQ(Get(fragment.get(), "xml"), "");
  // A document loaded anew leaves the old tree to the nodes that hold it.
  ASSERT_TRUE(LoadXml(document.get(), "<z/>"));
  // `inner` is still held and lies in the old tree. Its ownerDocument must therefore show the old
  // content, although the `document` object now contains <z/>.
  EXPECT_EQ(Get(inner.get(), "xml"), "<inner/>");
  EXPECT_EQ(Get(GetObject(inner.get(), "ownerDocument", DISPATCH_PROPERTYGET, {}).get(), "xml"),
            "<a><outer><inner/></outer></a>");
}

TEST(DomNodes, RefusalsSayWhy) {
  ComPtr<IDispatch> document = NewDocument("<a><b/></a>");
  ComPtr<IDispatch> root = Root(document.get());
  ComPtr<IDispatch> child = GetObject(root.get(), "firstChild", DISPATCH_PROPERTYGET, {});
  ComPtr<IDispatch> other = NewDocument("<x/>");
  ComPtr<IDispatch> attribute = GetObject(document.get(), "createAttribute", DISPATCH_METHOD, {Text("n")});
  ComPtr<IDispatch> text = GetObject(document.get(), "createTextNode", DISPATCH_METHOD, {Text("t")});
  // `object` is a bare pointer, kept alive by the ComPtrs above, which therefore have to outlive
  // the table.
  struct Case {
    IDispatch* object;
    const char* member;
    // Good for one call only, since Refusal clears what it is given; looping over the table twice
    // would release the references twice.
    std::vector<VARIANT> args;
    const char* reason;
  };
  // The cases cover cycles (root under its own child, root under itself), node kinds that do not
  // fit the parent, reference nodes that are not children of the object called, wrong argument
  // types and malformed names.
  const Case cases[] = {
      {child.get(), "appendChild", {Object(root.get())}, "A node cannot be put under itself"},
      {root.get(), "appendChild", {Object(root.get())}, "A node cannot be put under itself"},
      {root.get(), "appendChild", {Object(attribute.get())}, "An attribute is no child node"},
      {root.get(), "appendChild", {Object(other.get())}, "A document cannot be put into another node"},
      {text.get(), "appendChild", {Object(child.get())}, "A text node cannot hold child nodes"},
      {attribute.get(), "appendChild", {Object(child.get())}, "An attribute holds text only"},
      {document.get(), "appendChild", {Object(child.get())}, "A document holds one element only"},
      {document.get(), "appendChild", {Object(text.get())}, "Text cannot stand outside the document element"},
      {root.get(), "insertBefore", {Object(text.get()), Object(root.get())}, "The reference node is not a child"},
      {root.get(), "insertBefore", {Object(text.get()), Text("b")}, "insertBefore: the place is given"},
      {child.get(), "removeChild", {Object(root.get())}, "The node to remove is not a child"},
      {root.get(), "replaceChild", {Object(text.get()), Object(text.get())}, "The node to replace is not a child"},
      {root.get(), "setAttributeNode", {Object(text.get())}, "setAttributeNode takes an attribute node"},
      {root.get(), "removeAttributeNode", {Object(attribute.get())}, "The attribute is not one of this element's"},
      {document.get(), "createElement", {Text("1a")}, "'1a' is no element name"},
      {document.get(), "createProcessingInstruction", {Text("a b"), Text("")}, "'a b' is no target name"},
  };
  for (const Case& c : cases) {
    const std::string reason = Refusal(c.object, c.member, c.args);
    // Position 0 means that the description starts with the reason; more detail may follow it. An
    // empty description gives npos and fails.
    EXPECT_EQ(reason.find(c.reason), 0u) << c.member << ": " << reason;
  }
  // Checked once after all cases: a refused call that had already unlinked or placed a node would
  // show in the markup.
  EXPECT_EQ(Get(document.get(), "xml"), "<a><b/></a>") << "a refused change changes nothing";
}

// An attribute has one owner element. `n` belongs to <a>, so <b> refuses it, while the clone has
// no owner yet and can be placed. Both elements then carry n="1", which also shows that the
// refused call did not take the attribute from <a>.
TEST(DomNodes, AnAttributeOfAnotherElementIsRefusedItsCopyTaken) {
  ComPtr<IDispatch> document = NewDocument("<a n='1'><b/></a>");
  ComPtr<IDispatch> root = Root(document.get());
  ComPtr<IDispatch> child = GetObject(root.get(), "firstChild", DISPATCH_PROPERTYGET, {});
  ComPtr<IDispatch> attribute = GetObject(root.get(), "getAttributeNode", DISPATCH_METHOD, {Text("n")});
  EXPECT_EQ(Refusal(child.get(), "setAttributeNode", {Object(attribute.get())}).find("The attribute belongs to"), 0u);
  ComPtr<IDispatch> copy = GetObject(attribute.get(), "cloneNode", DISPATCH_METHOD, {Flag(false)});
  ASSERT_EQ(Call(child.get(), "setAttributeNode", DISPATCH_METHOD, {Object(copy.get())}, nullptr), S_OK);
  EXPECT_EQ(Get(document.get(), "xml"), "<a n=\"1\"><b n=\"1\"/></a>");
}

// The writer the program installs decides where a document may go.
class DomSave : public testing::Test {
 protected:
  void SetUp() override {
    RegisterMsxmlClasses();
    // The lambda captures the fixture, so the writer must be taken out again before the fixture is
    // destroyed; TearDown does that.
    SetXmlSaveWriter([this](const std::string& destination, std::string_view bytes, std::string& error) {
      if (destination != "allowed.xml") {
        error = "not here: " + destination;
        return false;
      }
      // The bytes come as a view, so they are copied to be compared after the call has returned.
      written_ = std::string(bytes);
      return true;
    });
  }
  void TearDown() override { SetXmlSaveWriter(nullptr); }

  // What the writer last accepted. A refused save leaves it alone, so empty means that nothing got
  // through.
  std::string written_;
};

TEST_F(DomSave, TheDocumentGoesToTheWriterInItsEncoding) {
  struct Case {
    const char* xml;  // loaded, or built when it begins with "+"
    const char* bytes;
  };
  // The same characters come out as different bytes: é is C3 A9 in UTF-8 but E9 in ISO-8859-1, and
  // € is E2 82 AC in UTF-8 but 80 in windows-1252. A document without a declaration is given one
  // naming UTF-8.
  const Case cases[] = {
      {"<a>\xC3\xA9</a>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xC3\xA9</a>\n"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n"},
      {"+", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r>\x80</r>\n"},
  };
  for (const Case& c : cases) {
    ComPtr<IDispatch> document;
    if (c.xml[0] == '+') {
      // A declaration made as a processing instruction names the encoding.
      document = NewDocument("<r>\xE2\x82\xAC</r>");
      ComPtr<IDispatch> declaration = GetObject(document.get(), "createProcessingInstruction", DISPATCH_METHOD,
                                                {Text("xml"), Text("version=\"1.0\" encoding=\"windows-1252\"")});
      // An XML declaration has to come first in the document, so it is inserted before the root
      // element rather than appended.
      ASSERT_EQ(Call(document.get(), "insertBefore", DISPATCH_METHOD,
                     {Object(declaration.get()), Object(Root(document.get()).get())}, nullptr),
                S_OK);
    } else {
      document = NewDocument(c.xml);
    }
    // Otherwise the bytes of the previous case could stand in for a save that wrote nothing.
    written_.clear();
    ASSERT_EQ(Call(document.get(), "save", DISPATCH_METHOD, {Text("allowed.xml")}, nullptr), S_OK) << c.xml;
    EXPECT_EQ(written_, c.bytes) << c.xml;
  }
}

TEST_F(DomSave, OtherDestinationsAreRefusedWithTheWritersReason) {
  ComPtr<IDispatch> document = NewDocument("<a/>");
  // Compared whole, not by its start: the writer's own error text must arrive unchanged.
  EXPECT_EQ(Refusal(document.get(), "save", {Text("/etc/passwd")}), "not here: /etc/passwd");
  EXPECT_EQ(Refusal(document.get(), "save", {Number(1)}).find("save writes to a path"), 0u);
  // Without a writer even "allowed.xml", which the fixture's writer accepts, must be refused, so
  // saving depends on a writer being installed.
  SetXmlSaveWriter(nullptr);
  EXPECT_NE(Refusal(document.get(), "save", {Text("allowed.xml")}).find("cannot be saved"), std::string::npos);
  EXPECT_TRUE(written_.empty());
}

}  // namespace
