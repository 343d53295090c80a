// Procedures defined, imported and called by page templates: the checks of
// the definition and the call, argument binding, and the errors a call
// raises.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/values/model/zen_item.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

class ProcTags : public ControlTagTest {
 protected:
  // Writes `text` as the file `name` below the source directory, making its
  // directories.
  void WriteFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(environment_.source + "/" + name).parent_path());
    WritePage(name, text);
  }
  // A page and the error it must raise: code and errmsg.
  struct Failure {
    const char* page;
    const char* code;
    const char* errmsg;
  };
  void ExpectFailures(std::span<const Failure> cases) {
    for (const Failure& c : cases) {
      const Outcome outcome = Generate(c.page);
      EXPECT_EQ(outcome.code, c.code) << c.page;
      EXPECT_EQ(outcome.errmsg, c.errmsg) << c.page;
    }
  }
  static std::string Attr(const Outcome& outcome, const char* name) {
    const ErrorAttribute* attribute = outcome.error ? outcome.error->Attributes().Find(name) : nullptr;
    return attribute ? attribute->text.str() : "(none)";
  }
};

constexpr char kBox[] =
    "<zprocdef name=\"Box\"><zprocarg name=\"title\"/><zprocarg name=\"state\" value=\"normal\"/>"
    "<zprocbody><b>$title</b> ($state)</zprocbody></zprocdef>";

TEST_F(ProcTags, StartTagsTheParserRefuses) {
  static constexpr Refusal kRefusals[] = {
      {"<zprocdef name=\"a-b\"></zprocdef>", "zprocdef", "name may only contain letters, numbers and underscores"},
      // "ä" saved as UTF-8 is two bytes that are no 1252 letters.
      {"<zprocdef name=\"k\xC3\xA4ll\"></zprocdef>", "zprocdef",
       "name may only contain letters, numbers and underscores"},
      {"<zprocdef></zprocdef>", "zprocdef", "required attribute 'name' missing"},
      {"<ztag><zprocdef name=\"x\"></zprocdef></ztag>", "zprocdef", "zprocdef must be a top level tag"},
      {"<zprocarg name=\"x\"/>", "zprocarg", "Tag can only be used directly within 'zprocdef'."},
      {"<zprocdef name=\"x\"><zprocarg value=\"1\"/></zprocdef>", "zprocarg", "Required attribute 'name' missing."},
      {"<zimport file=\"/l.zml\"/>", "zimport", "required attribute 'prefix' is missing"},
      {"<zimport prefix=\"p\"/>", "zimport", "required attribute 'file'/'src' is missing"},
      {"<ztag><zimport file=\"/l.zml\" prefix=\"p\"/></ztag>", "zimport", "zimport must be a top level tag"},
      {"<@lib./>", "@lib.", "Invalid procedure name"},
      {"<@/lib.zml/ x=\"1\">", "@/lib.zml/", "Invalid procedure name"},
  };
  ExpectRefused(kRefusals);
}

TEST_F(ProcTags, DefinitionsThePageRefusesWhenPrepared) {
  static constexpr Failure kCases[] = {
      {"<zprocdef name=\"p\" strict=\"yes\"></zprocdef>", "H008", "Zprocdef strict-attribute must be true or false!"},
      {"<zprocdef name=\"p\"><zprocbody>x</zprocbody><zprocarg name=\"a\"/></zprocdef>", "H008",
       "Zprocarg must precede zprocbody!"},
      {"<zprocdef name=\"p\"><zprocbody>x</zprocbody><zprocbody>y</zprocbody></zprocdef>", "H008",
       "Only one zprocbody is allowed!"},
      {"<zprocdef name=\"p\">text<zprocbody>x</zprocbody></zprocdef>", "H008", "Unexpected text within Zprocdef tag."},
      {"<zprocdef name=\"p\"><zprocbody>x</zprocbody>after</zprocdef>", "H008", "Unexpected text within Zprocdef tag."},
      {"<zprocdef name=\"p\"><ztag>x</ztag></zprocdef>", "H008",
       "Zprocdef can only contain 'zprocarg', 'zprocbody', 'zcomment' and 'zignore' tags."},
  };
  ExpectFailures(kCases);
  // Layout, comments and ignored text are allowed around the parts.
  const Outcome outcome = Generate(
      "<zprocdef name=\"p\">\n  <zcomment the argument>\n\t<zprocarg name=\"a\"/> <zignore>junk</zignore>\r\n"
      "<zprocbody>[$a]</zprocbody>\n</zprocdef><@p a=\"1\">");
  EXPECT_EQ(outcome.body, "[1]");
  EXPECT_EQ(outcome.code, "") << outcome.errmsg;
}

TEST_F(ProcTags, ARedefinitionIsW009NamingTheSecondLine) {
  const Outcome outcome = Generate("<zprocdef name=\"p\"></zprocdef>\nx\n<zprocdef name=\"P\"></zprocdef>");
  EXPECT_EQ(outcome.code, "W009");
  EXPECT_EQ(Attr(outcome, "proc"), "p");
  EXPECT_EQ(Attr(outcome, "line"), "3");
  EXPECT_EQ(Attr(outcome, "file"), "/p1.zml");
}

TEST_F(ProcTags, CallsBindTheirArguments) {
  SetVariable("x", "from caller");
  static constexpr Golden kCases[] = {
      {"<zprocdef name=\"Box\"><zprocarg name=\"title\"/><zprocarg name=\"state\" value=\"normal\"/>"
       "<zprocbody><b>$title</b> ($state)</zprocbody></zprocdef><@box title=\"T\">|<@BOX title=\"U\" state=\"on\">",
       "<b>T</b> (normal)|<b>U</b> (on)"},
      {"<zprocdef name=\"myproc\"><zprocbody>mine</zprocbody></zprocdef><@MyProc>", "mine"},
      // An empty default makes the argument optional; a default is text.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\" value=\"\"/><zprocbody>[$a]</zprocbody></zprocdef><@p>", "[]"},
      {"<zprocdef name=\"p\"><zprocarg name=\"n\" value=\"7\"/><zprocbody>${n == '7'} $n</zprocbody>"
       "</zprocdef><@p>",
       "true 7"},
      {"<zprocdef name=\"p\"><zprocarg name=\"d\" value=\"$x\"/><zprocbody>$d</zprocbody></zprocdef><@p>", "$x"},
      // String arguments are expanded in the caller, before the call.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody>$a</zprocbody></zprocdef><@p a=\"[$var::x]\">",
       "[from caller]"},
      // One that expands to nothing is empty, not its own text.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody>[$a]</zprocbody></zprocdef><@p a=\"${''}\">",
       "[]"},
      // The body quotes as html, whatever quoting surrounds the call.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody>$a</zprocbody></zprocdef>"
       "<ztag default_quoting=\"none\"><@p a=\"<i>\">$var::x</ztag>",
       "&lt;i&gt;from caller"},
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody default_quoting=\"none\">$a</zprocbody></zprocdef>"
       "<@p a=\"<i>\">",
       "<i>"},
      // "uid" is the tag's, never an argument; a procedure declaring it gets it.
      {"<zprocdef name=\"u\"><zprocarg name=\"uid\" value=\"\"/><zprocbody>[$uid]</zprocbody></zprocdef>"
       "<@u uid=\"12\">",
       "[12]"},
      {"<zprocdef name=\"n\"><zprocbody>n</zprocbody></zprocdef><@n UID=\"3\">", "n"},
      // A required "uid" is always there, empty without one.
      {"<zprocdef name=\"u\"><zprocarg name=\"uid\"/><zprocbody>[$uid]</zprocbody></zprocdef><@u>", "[]"},
      // A name that is no plain lower-case word binds as a path and satisfies
      // its declaration when written the same.
      {"<zprocdef name=\"p\"><zprocarg name=\"Name\"/><zprocarg name=\"l.k\"/><zprocbody>$name ${l.k}"
       "</zprocbody></zprocdef><@p Name=\"N\" l.k=\"K\">",
       "N K"},
      // Without a body a procedure writes nothing.
      {"<zprocdef name=\"e\"><zprocarg name=\"a\" value=\"\"/></zprocdef>[<@e a=\"1\">]", "[]"},
      // The call scope is gone after the call; the caller's variable stays.
      {"<zprocdef name=\"p\"><zprocarg name=\"x\" value=\"inner\"/><zprocbody>$x</zprocbody></zprocdef>"
       "<@p>|$var::x",
       "inner|from caller"},
      // The body may name its scope.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody>$p::a</zprocbody></zprocdef><@p a=\"s\">", "s"},
      // Each call expands its arguments anew, in the caller's scopes then.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocarg name=\"b\" value=\"-\"/><zprocbody>$a$b,</zprocbody>"
       "</zprocdef><zrepeat count=\"3\"><@p a=\"${iter * 2}\"><@p a=\"[$iter]\" b=\"\\$iter\"></zrepeat>",
       "2-,[1]$iter,4-,[2]$iter,6-,[3]$iter,"},
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody>$a</zprocbody></zprocdef>"
       "<@p a=\"$var::x $ ${var::x = 'changed'} $[var::x]\">|$var::x",
       "from caller   changed|changed"},
  };
  ExpectBodies(kCases);
}

// Calls use their scopes again: whatever a call did to its scope, the next
// one starts from the declaration and the arguments it binds.
TEST_F(ProcTags, EachCallStartsFromTheDeclaration) {
  static constexpr Golden kCases[] = {
      {"<zprocdef name=\"p\"><zprocarg name=\"a\" value=\"d\"/><zprocbody>[$a|$p::extra]"
       "${p::a = 'changed'}${p::extra = 'left'}</zprocbody></zprocdef><@p><@p><@p a=\"given\"><@p>",
       "[d|][d|][given|][d|]"},
      // A call inside the body runs while the outer call holds its scope.
      {"<zprocdef name=\"r\"><zprocarg name=\"n\"/><zprocbody>${r::seen = n}<zif cond=\"(int)n < 3\">"
       "<@r n=\"${(int)n + 1}\"></zif>$n$r::seen,</zprocbody></zprocdef><@r n=\"1\"><@r n=\"2\">",
       "33,22,11,33,22,"},
  };
  ExpectBodies(kCases);
}

TEST_F(ProcTags, CallsThatFail) {
  static constexpr Failure kCases[] = {
      {"<zprocdef name=\"p\"><zprocarg name=\"name\"/></zprocdef><@p Name=\"x\">", "H008",
       "Call to procedure 'p' with unknown argument 'Name'."},
      {"<zprocdef name=\"p\"><zprocarg name=\"name\"/></zprocdef><@p>", "H008",
       "call to procedure 'p' lacks required argument 'name'"},
      // The arguments are taken in the call's order: an unknown one stops the
      // call before the ones after it are expanded, and after the ones before.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/></zprocdef><@p b=\"x\" a=\"${1 +}\">", "H008",
       "Call to procedure 'p' with unknown argument 'b'."},
      {"<zprocdef name=\"p\"><zprocarg name=\"a\"/></zprocdef><@p a=\"${1 +}\" b=\"x\">", "S004", "parse error"},
      // The required ones are checked in declaration order, the assertions
      // among them.
      {"<zprocdef name=\"p\"><zprocarg name=\"a\" assert=\"(int)a > 0\"/><zprocarg name=\"b\"/></zprocdef>"
       "<@p a=\"0\">",
       "S006", "call to procedure 'p' fails assert '(int)a > 0' for argument 'a'"},
      {"<zprocdef name=\"p\"><zprocarg name=\"b\"/><zprocarg name=\"a\" assert=\"(int)a > 0\"/></zprocdef>"
       "<@p a=\"0\">",
       "H008", "call to procedure 'p' lacks required argument 'b'"},
      // A strict call scope fails the read of a missing one first.
      {"<zprocdef name=\"p\" strict=\"true\"><zprocarg name=\"a\"/><zprocarg name=\"b\"/></zprocdef><@p a=\"1\">",
       "S041", "(none)"},
      {"<zprocdef name=\"p\"><zprocarg name=\"a\" assert=\"(int)a > 0\" msg=\"a is $a\"/></zprocdef><@p a=\"-1\">", "S006",
       "a is -1"},
      {"<zprocdef name=\"p\"><zprocarg name=\"a\" assert=\"(int)a > 0\"/></zprocdef><@p a=\"-1\">", "S006",
       "call to procedure 'p' fails assert '(int)a > 0' for argument 'a'"},
      {"<@nope>", "H008", "Call to undefined procedure 'nope'"},
      {"<@lib.x>", "H008", "Procedure prefix 'lib' has not been imported."},
      {"<@a.b.c>", "H008", "Procedure prefix 'a.b' has not been imported."},
      {"<@/none.zml/x>", "H015", "(none)"},
  };
  ExpectFailures(kCases);
  // An assertion that holds lets the call run.
  EXPECT_EQ(Generate("<zprocdef name=\"p\"><zprocarg name=\"a\" assert=\"(int)a > 0\"/><zprocbody>ok</zprocbody>"
                     "</zprocdef><@p a=\"2\">")
                .body,
            "ok");
}

// An argument whose references fail raises their error, located at the
// call, after the references before it have run.
TEST_F(ProcTags, ArgumentsThatFailToExpand) {
  struct Case {
    const char* argument;
    const char* raised;  // code, then the attributes
  };
  static constexpr Case kCases[] = {
      {"${1 +}", "S004 location=/p1.zml:3 errmsg=parse error"},
      {"$[var::nosuch]", "S027 location=/p2.zml:3 var=var::nosuch"},
      {"a ${var::x", "S003 location=/p3.zml:3 pair={"},
      {"${var::n = 1}$[var::nosuch] ${var::n = 2}", "S027 location=/p4.zml:3 var=var::nosuch"},
      {"$var::x $nosuch::y", "S026 location=/p5.zml:3 var=nosuch::y scopename=nosuch"},
  };
  for (const Case& c : kCases) {
    const Outcome outcome = Generate(std::string("<zprocdef name=\"p\"><zprocarg name=\"a\"/><zprocbody>$a</zprocbody>"
                                                 "</zprocdef>\n\n<@p a=\"") +
                                     c.argument + "\">|$var::n");
    std::string raised = outcome.code;
    if (outcome.error) {
      for (const ErrorAttribute& attribute : outcome.error->Attributes().All()) {
        raised += " " + attribute.name.str() + "=" + attribute.text.str();
      }
    }
    EXPECT_EQ(raised, c.raised) << c.argument;
  }
}

// A call made in another language's copy of the page expands the text that
// language gives the argument.
TEST_F(ProcTags, ATranslatedCallExpandsItsTranslatedText) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("");
  WritePage("t.zml", "<zprocdef name=\"p\"><zprocarg name=\"label\"/><zprocbody>[$label]</zprocbody></zprocdef>");
  const refptr<FakeTranslation> catalogue = new FakeTranslation("translation");
  catalogue->FindNode("g", "4", "fi", true)->FindAttribute("label", true)->SetText(GStr("Tilaa ${1 + 1}"));
  action().before = [&](GHttpRequest& request) {
    ZProcCall call(tree->GetRoot());
    call.SetTagName(GStr("@/t.zml/p"));
    call.SetAttribute(GStr("uid"), GStr("4"));
    call.SetAttribute(GStr("label"), GStr("Order ${1 + 2}"));
    call.Check();
    const std::unique_ptr<GPagePart> finnish = call.Clone(tree->GetRoot(), *tree);
    finnish->ApplyTranslation(GStr("g"), GStr("fi"), *catalogue);
    call.GenerateOutput(request);
    finnish->GenerateOutput(request);
  };
  EXPECT_EQ(Run(*tree).body, "[Order 3][Tilaa 2]");
}

TEST_F(ProcTags, ImportedAndFileProcedures) {
  WriteFile("_lib/ui.zml", std::string(kBox) +
                               "<zprocdef name=\"button\"><zprocarg name=\"label\"/>"
                               "<zprocbody>[$label]</zprocbody></zprocdef>");
  WriteFile("sub/util.zml", "<zprocdef name=\"box\"><zprocbody>sub</zprocbody></zprocdef>");
  WriteFile("common/util.zml", "<zprocdef name=\"box\"><zprocarg name=\"title\"/><zprocbody>c:$title</zprocbody>"
                               "</zprocdef>");
  static constexpr Golden kCases[] = {
      {"<zimport file=\"/_lib/ui.zml\" prefix=\"ui\"><@ui.button label=\"Order\"> <@ui.box title=\"t\">",
       "[Order] <b>t</b> (normal)"},
      {"<zimport src=\"_lib/ui.zml\" prefix=\"a.b\"><@a.b.button label=\"x\">", "[x]"},
      {"<@sub/util.zml/box>|<@/common/util.zml/box title=\"x\">|<@\\common\\util.zml\\box title=\"y\">",
       "sub|c:x|c:y"},
      // Importing one file twice under one prefix is harmless.
      {"<zimport file=\"/sub/util.zml\" prefix=\"s\"><zimport file=\"/SUB/util.zml\" prefix=\"s\"><@s.box>", "sub"},
  };
  ExpectBodies(kCases);
  static constexpr Failure kFailures[] = {
      {"<zimport file=\"/_lib/ui.zml\" prefix=\"ui\"><@ui.nope>", "H008",
       "Call to undefined procedure 'nope' in file imported with prefix 'ui'"},
      {"<@/sub/util.zml/nope>", "H008", "Call to undefined procedure 'nope' in sourcefile '/sub/util.zml'"},
  };
  ExpectFailures(kFailures);

  const Outcome clash = Generate("<zimport file=\"/a.zml\" prefix=\"p\">\n<zimport file=\"/b.zml\" prefix=\"p\">");
  EXPECT_EQ(clash.code, "H008");
  EXPECT_NE(clash.errmsg.find("W008"), std::string::npos) << clash.errmsg;
  EXPECT_NE(clash.errmsg.find("Prefix clash in import"), std::string::npos) << clash.errmsg;
  EXPECT_EQ(Attr(clash, "line"), "2");
}

TEST_F(ProcTags, AValueSetAsArgumentKeepsItsType) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("");
  WritePage("h.zml", "<zprocdef name=\"p\"><zprocarg name=\"h\"/><zprocbody>${h.k}</zprocbody>"
                     "</zprocdef>");
  action().before = [&](GHttpRequest& request) {
    ZProcCall call(tree->GetRoot());
    call.SetTagName(GStr("@/h.zml/p"));
    refptr<ZenItem> hash = new ZenItem();
    hash->SetHash();
    const refptr<ZenItem> value = new ZenItem("v");
    hash->SetHashItem(value.get(), "k");
    call.SetArgument(GStr("h"), hash.get());
    call.Check();
    call.GenerateOutput(request);
  };
  EXPECT_EQ(Run(*tree).body, "v");
}

TEST_F(ProcTags, CallScopesAreStrictByParameterOrByProcedure) {
  struct Case {
    const char* parameter;
    const char* strict;
    const char* code;  // reading a missing variable of the call scope
  } const cases[] = {
      {"0", "", ""}, {"x", "", ""}, {"1", "", "S041"}, {"0", " strict=\"true\"", "S041"},
      {"1", " strict=\"false\"", "S041"}, {"", " strict=\"\"", ""},
  };
  for (const Case& c : cases) {
    SetParameter("strict_varscopes", c.parameter);
    const Outcome outcome =
        Generate(std::string("<zprocdef name=\"p\"") + c.strict + "><zprocbody>[$p::missing]</zprocbody></zprocdef><@p>");
    EXPECT_EQ(outcome.code, c.code) << c.parameter << c.strict << ": " << outcome.errmsg;
  }
}

// A zscope inside a body takes the procedure's strictness, unless it says
// its own.
TEST_F(ProcTags, ScopesInABodyAreAsStrictAsTheProcedure) {
  SetParameter("strict_varscopes", "0");
  struct Case {
    const char* procedure;
    const char* scope;
    const char* code;
  } const cases[] = {
      {" strict=\"true\"", "", "S041"}, {" strict=\"false\"", "", ""}, {" strict=\"true\"", " strict=\"false\"", ""}};
  for (const Case& c : cases) {
    const Outcome outcome = Generate(std::string("<zprocdef name=\"p\"") + c.procedure +
                                     "><zprocbody><zscope newscope=\"s\"" + c.scope +
                                     ">[$s::missing]</zscope></zprocbody></zprocdef><@p>");
    EXPECT_EQ(outcome.code, c.code) << c.procedure << c.scope << ": " << outcome.errmsg;
  }
}

TEST_F(ProcTags, RecursionEndsAtTheScopeStackLimit) {
  const Outcome outcome =
      Generate("<zprocdef name=\"r\"><zprocarg name=\"n\"/><zprocbody>.<@r n=\"${(int)n + 1}\"></zprocbody></zprocdef>"
               "<@r n=\"1\">");
  EXPECT_EQ(outcome.code, "W007");
  EXPECT_GT(outcome.body.size(), 100u);
}

}  // namespace
