// callproc from expressions of served pages: the procedure's output in the
// page, arguments by their names, the location frame of the call, and false
// where no page part runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/funcs/function_cases.h"
#include "tests/engine/pages/serving/serve_page_fixture.h"

namespace {

constexpr FunctionCase kOutsidePageCases[] = {
    {"", "callproc(\"p\", [])", "bool false"},
    {"", "callproc(\"p\", \"lib/procs.zml\", [a => 1])", "bool false"},
};

TEST(ProcedureFunctions, OutsideAPagePartNothingIsCalled) { RunCases(FunctionFamilies(), kOutsidePageCases); }

class CallProc : public ServePageTest {
 protected:
  CallProc() {
    WritePage("lib/procs.zml",
              "<zprocdef name=\"greet\"><zprocarg name=\"who\"/><zprocarg name=\"tail\" value=\".\"/>"
              "<zprocbody>Hello $who$tail</zprocbody></zprocdef>"
              "<zprocdef name=\"where\"><zprocbody>${request_callstack()}</zprocbody></zprocdef>");
    StartServing();
  }
  // `page` as a new file (a page once served stays cached for a while).
  std::string Body(const std::string& page) {
    const std::string name = "p" + std::to_string(++pages_) + ".zml";
    WritePage(name, page);
    return Get("/" + name).body;
  }

 private:
  int pages_ = 0;
};

TEST_F(CallProc, RunsTheProcedureWithNamedArguments) {
  // "UID" in any case is the call's uid, not an argument the procedure
  // would refuse as unknown.
  EXPECT_EQ(Body("a<zif cond=\"callproc('greet', 'lib/procs.zml', [who => 'Ann', UID => 'u1'])\">[true]</zif>b"),
            "aHello Ann.[true]b");
  EXPECT_EQ(Body("<zimport file=\"/lib/procs.zml\" prefix=\"lib\">"
                 "<zif cond=\"callproc('lib.greet', [tail => '!', who => 'Bo'])\"></zif>"),
            "Hello Bo!");
}

TEST_F(CallProc, TheCallIsAFrameOfTheLocationWhileItRuns) {
  const std::string inside = Body("<zif cond=\"callproc('where', '/lib/procs.zml', [])\"></zif>");
  EXPECT_NE(inside.find("from callproc where at /p1.zml"), std::string::npos) << inside;
}

TEST_F(CallProc, AFailingCallRaisesItsErrorAndLeavesNoFrame) {
  WritePage("fail.zml", "<zif cond=\"callproc('greet', 'lib/procs.zml', [who => 'x', colour => 'red'])\"></zif>");
  const std::string body = Body("<ztestinclude file=\"/fail.zml\"/>|${request_callstack()}");
  EXPECT_EQ(body.substr(0, body.find(']') + 1), "[raised H008]") << body;
  EXPECT_EQ(body.find("from callproc"), std::string::npos) << body;
}

}  // namespace
