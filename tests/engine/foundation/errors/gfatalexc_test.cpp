/*
 * Checks the exceptions that carry a GErrMsg: which of them reach the error log, how they are
 * counted on their thread, and what a copy keeps. Construction does the work, since it writes the
 * report, sets the thread's description and raises the count, and destruction gives the count
 * back. That is why many tests only create and delete an exception without throwing it. GHttpExc
 * builds a page for the client instead of a report, and GSQLExc first fills its error from a
 * database record. The count belongs to the thread and outlives a test, so no exception may be
 * left behind.
 */
#include "engine/foundation/errors/gfatalexc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/error_text_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/fake_db_error.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/text_count.h"

namespace {

int InFlight() { return CurrentThreadErrorState()->exceptions_in_flight; }

// The fixed location makes the expected texts independent of where the error is created.
refptr<GErrMsg> Error(char letter, int number) { return new GErrMsg(letter, number, nullptr, "test:1"); }

class GFatalExcTest : public ErrorTestFixture {
 protected:
  // This runs after the test body has returned, when its local exceptions are already destroyed,
  // so anything but zero is a count that was never given back.
  void TearDown() override { EXPECT_EQ(InFlight(), 0) << "every exception must give back its count"; }
};

TEST_F(GFatalExcTest, TheFirstExceptionInFlightIsReportedAndCounted) {
  FakeTracer tracer;
  ScopedTracer use(tracer);
  auto first = std::make_unique<GFatalExc>(Error('W', 1));
  EXPECT_TRUE(first->IsReported());
  EXPECT_TRUE(first->IsCounted());
  EXPECT_EQ(InFlight(), 1);
  EXPECT_EQ(first->GetStackText(), "  at Page::Run\n");
  EXPECT_TRUE(tracer.flush_each_line);
  EXPECT_EQ(tracer.scopes.back(), "Throwing exception(msg='W001')");
  EXPECT_EQ(CurrentThreadErrorState()->exception_description, "GFatalExc(W001)");

  // While the first exception lives, a second one is taken as a consequence of it and is neither
  // logged nor counted. Its destruction must therefore leave the count alone: 1 with both, 1 after
  // the second is gone, 0 after the first.
  auto second = std::make_unique<GFuncExc>(Error('S', 17));
  EXPECT_FALSE(second->IsReported());
  EXPECT_FALSE(second->IsCounted());
  EXPECT_EQ(second->GetStackText(), "");
  EXPECT_EQ(InFlight(), 1);
  second.reset();
  EXPECT_EQ(InFlight(), 1);
  first.reset();
  EXPECT_EQ(InFlight(), 0);

  const std::string log = ErrorLog();
  EXPECT_EQ(CountOccurrences(log, "Exception in thread"), 1) << log;
  // The report is the error's text followed by the stack. $expr was never set here, so it stays as
  // written.
  EXPECT_NE(log.find(":\n\tError W001: Assert failed\nInternal check '$expr' failed in test:1.\n  at Page::Run\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("S017"), std::string::npos);
}

TEST_F(GFatalExcTest, AfterTheFirstIsGoneTheNextIsReportedAgain) {
  // Each exception is gone before the next is made, so the count is back at zero and the second
  // one is again the first in flight.
  delete new GFatalExc(Error('W', 1));
  delete new GTransExc(Error('D', 19));
  EXPECT_EQ(CountOccurrences(ErrorLog(), "Exception in thread"), 2);
}

TEST_F(GFatalExcTest, TheThreadsDescriptionNamesTheRaisedClass) {
  const struct {
    // A function, not a finished object, because the description is set during construction and
    // each exception has to be destroyed before the next is raised.
    std::function<GFatalExc*()> raise;
    const char* description;
  } cases[] = {
      {[] { return new GFatalExc(Error('W', 1)); }, "GFatalExc(W001)"},
      {[] { return new GFuncExc(Error('S', 17)); }, "GFuncExc(S017)"},
      {[] { return new GTransExc(Error('D', 19)); }, "GTransExc(D019)"},
      {[] { return new GExc(Error('W', 1)); }, "GExc(W001)"},
      {[] { return new GSQLExc(new FakeDBError(GStr("boom"))); }, "GSQLExc(D019)"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<GFatalExc> raised(c.raise());
    // While a base class constructor runs, the object's dynamic type is still the base class. The
    // derived name therefore cannot be read from the type there, and this check catches a class
    // that reports itself as GFatalExc.
    EXPECT_EQ(CurrentThreadErrorState()->exception_description, GStr(c.description));
  }
}

TEST_F(GFatalExcTest, UncountAndCountMoveTheThreadsCount) {
  auto raised = std::make_unique<GFatalExc>(Error('W', 1));
  // The exception remembers whether it is counted, so a repeated Uncount or Count changes nothing:
  // the count goes 1, 0, 0, then 1 and stays there. Otherwise the destructor, which gives back
  // one, would leave a wrong count.
  raised->Uncount();
  EXPECT_EQ(InFlight(), 0);
  raised->Uncount();
  EXPECT_EQ(InFlight(), 0);
  raised->Count();
  raised->Count();
  EXPECT_EQ(InFlight(), 1);
}

TEST_F(GFatalExcTest, DebugInfoFollowsTheReport) {
  refptr<GErrMsg> error = Error('W', 1);
  // Debug info has to be added before the exception is made, because the constructor writes the
  // report.
  error->AddDebugInfo("state=3");
  delete new GFatalExc(error);
  EXPECT_NE(ErrorLog().find("\nDebug info:\nstate=3"), std::string::npos);
}

TEST_F(GFatalExcTest, FatalLevelGoesToTheUnrecoverableErrorHook) {
  // W004 has level 4 and reaches the hook with its full text; W001 below has level 3 and leaves
  // the list at one entry.
  delete new GFatalExc(Error('W', 4));
  ASSERT_EQ(app_.unrecoverable.size(), 1u);
  EXPECT_NE(app_.unrecoverable[0].Find("Fatal W004: Out of memory"), -1);
  delete new GFatalExc(Error('W', 1));
  EXPECT_EQ(app_.unrecoverable.size(), 1u);
}

TEST_F(GFatalExcTest, UnreportedConstructionLeavesTheLogAlone) {
  delete new GFatalExc(Error('W', 1), false);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(GFatalExcTest, CloneAndRethrowKeepTheClass) {
  // All six live at once, so only sql, the first, is counted. Locals are destroyed in reverse
  // order, which makes it the last to go.
  GSQLExc sql(new FakeDBError(GStr("[x]boom")));
  GHttpExc http(Error('H', 16));
  GFuncExc func(Error('S', 17));
  GTransExc trans(Error('D', 30));
  GExc log(Error('W', 1));
  GFatalExc plain(Error('W', 1));
  const GFatalExc* all[] = {&sql, &http, &func, &trans, &log, &plain};
  const char* names[] = {"GSQLExc", "GHttpExc", "GFuncExc", "GTransExc", "GExc", "GFatalExc"};
  for (int i = 0; i < 6; ++i) {
    std::unique_ptr<GFatalExc> copy(all[i]->Clone());
    EXPECT_EQ(ExceptionClassName(*copy), names[i]);
    // The copy shares the error object with its original, so an attribute set through one is seen
    // through the other.
    EXPECT_EQ(copy->GetError().get(), all[i]->GetError().get());
    EXPECT_FALSE(copy->IsHandled());
  }
  try {
    // The original lives on the stack, yet the catcher deletes what it catches, so Rethrow has to
    // throw a pointer to a copy on the heap. A handler is chosen by the type of the thrown
    // pointer, so that type must be GSQLExc* for this handler to match.
    sql.Rethrow();
  } catch (GSQLExc* caught) {
    std::unique_ptr<GFatalExc> owned(caught);
    EXPECT_EQ(caught->GetRecord().get(), sql.GetRecord().get());
  }
  try {
    http.Rethrow();
  } catch (GFatalExc* caught) {
    std::unique_ptr<GFatalExc> owned(caught);
    // Caught through the base class pointer, the object is still a GHttpExc.
    EXPECT_NE(dynamic_cast<GHttpExc*>(caught), nullptr);
  }
}

TEST_F(GFatalExcTest, MarkHandledAnswersTrueOnce) {
  GFatalExc raised(Error('W', 1), false);
  EXPECT_TRUE(raised.MarkHandled());
  EXPECT_FALSE(raised.MarkHandled());
  EXPECT_FALSE(raised.MarkHandled());
}

TEST_F(GFatalExcTest, AssertionRaisesAReportedW001) {
  try {
    G_ASSERT(1 + 1 == 3, "misc");
    // Reached only if the macro lets the false condition pass.
    FAIL();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(raised->GetError()->Attributes().Find("expr")->text, "1 + 1 == 3");
    // Only the part before the line number is compared, because the number changes with each edit
    // above the assertion.
    EXPECT_EQ(raised->GetError()->Attributes().Find("location")->text.Left(5), "misc:");
    EXPECT_TRUE(raised->IsReported());
  }
}

TEST_F(GFatalExcTest, FailedSystemCallRaisesW017WithTheErrorText) {
  // The error number is the thread's last error, so it has to be set right before the call: a
  // system call in between could replace it.
  platform::SetLastError(platform::kErrorFileNotFound);
  try {
    ThrowWinError("CreateFileA", "misc", 120);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    refptr<GErrMsg> error = raised->GetError();
    EXPECT_EQ(error->GetCode(), "W017");
    EXPECT_EQ(error->GetType(), 0);
    EXPECT_EQ(error->Attributes().Find("winfunc")->text, "CreateFileA");
    // The number is written in hexadecimal, and the same 2 selects the description.
    EXPECT_EQ(error->Attributes().Find("resultcode")->text, "0x2");
    EXPECT_EQ(error->Attributes().Find("description")->text, GetErrorText(2));
    EXPECT_EQ(error->Attributes().Find("location")->text, "misc:120");
    EXPECT_EQ(ExpandAttributesOnly(error->GetRawDetails(), error->Attributes()),
              "CreateFileA returned 0x2: " + GetErrorText(2) + "<br>\nin misc:120.");
  }
}

// A plain TEST without the fixture, so no application is installed. The exception then keeps a
// note in its own text instead of writing a report.
TEST(GFatalExcWithoutApplicationTest, NotesThatThereIsNoGlobalObject) {
  GFatalExc raised(Error('W', 1));
  EXPECT_FALSE(raised.IsReported());
  EXPECT_EQ(raised.GetText(), "Error W001: Assert failed\nInternal check '$expr' failed in test:1.\n"
                              "\n\nERROR: No 'Global'-object ?!");
}

ThreadErrorState* NoThread() { return nullptr; }

TEST_F(GFatalExcTest, NotesThatThereIsNoThread) {
  InstallThreadStateProvider(NoThread);
  GFatalExc raised(Error('W', 1));
  // The provider has to be put back before the test ends, because TearDown reads the count through
  // the thread's state.
  InstallThreadStateProvider(nullptr);
  EXPECT_FALSE(raised.IsReported());
  EXPECT_EQ(raised.GetExtraText(), "\n\nERROR: No thread ?!");
}

class GHttpExcTest : public GFatalExcTest {
 protected:
  refptr<FakeRequest> request_ = new FakeRequest("/page.zml");
};

TEST_F(GHttpExcTest, CarriesItsStatusAndIsNeverReported) {
  ScopedRequest serve(request_);
  refptr<GErrMsg> forbidden = Error('H', 16);
  forbidden->SetAttr("url", "/admin");
  GHttpExc http(forbidden);
  EXPECT_EQ(http.GetStatus(), "403 Forbidden");
  EXPECT_FALSE(http.IsReported());
  EXPECT_FALSE(http.IsCounted());
  EXPECT_EQ(InFlight(), 0);
  // The status fills both the title and the heading. The <b> around the address belongs to the
  // template and stays markup.
  EXPECT_EQ(http.GetPage(),
            "<!DOCTYPE html>\n<html><head><title>403 Forbidden</title></head>\n<body>\n<h1>403 Forbidden</h1>\n"
            "You are not allowed to access the URL <b>/admin</b></body></html>");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(GHttpExcTest, AttributesAreInsertedIntoThePageAsText) {
  ScopedRequest serve(request_);
  refptr<GErrMsg> forbidden = Error('H', 16);
  forbidden->SetAttr("url", "/a<script>alert(1)</script>&b");
  GHttpExc http(forbidden);
  // The values are escaped as they are inserted, not the finished text, since escaping the whole
  // would also turn the template's own <b> into text.
  EXPECT_NE(http.GetPage().Find("the URL <b>/a&lt;script&gt;alert(1)&lt;/script&gt;&amp;b</b>"), -1)
      << http.GetPage().c_str();
  EXPECT_EQ(http.GetPage().Find("<script>"), -1);
  EXPECT_NE(forbidden->GetDetails().Find("/a<script>"), -1) << "the error itself keeps the text as it was";
}

TEST_F(GHttpExcTest, AStatusWithoutNumberBecomesAServerError) {
  // The status is normally the title, but "Oops" starts with no number, so "500 Server Error: "
  // goes in front of it.
  static const ErrorCatalogRow kRows[] = {{2, 2, "No error!", ""}, {1, 3, "Oops", "details"}, {-1, -1, nullptr, nullptr}};
  RegisterErrorCatalog('Q', kRows);
  GHttpExc http(Error('Q', 1));
  // Q is removed again because other tests expect no catalogue under this letter.
  RegisterErrorCatalog('Q', nullptr);
  EXPECT_EQ(http.GetStatus(), "500 Server Error: Oops");
}

TEST_F(GHttpExcTest, TheRefererIsEscapedAndDebugShownOnlyWhenAsked) {
  request_->headers["REFERER"] = "http://x/\"><script>alert(1)</script>";
  ScopedRequest serve(request_);
  refptr<GErrMsg> error = Error('H', 1);
  error->AddDebugInfo("trace <1>");
  {
    GHttpExc http(error);
    EXPECT_NE(http.GetPage().Find("<p>Referring URL: <b>http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</b>\n"),
              -1)
        << http.GetPage().c_str();
    EXPECT_EQ(http.GetPage().Find("<script>"), -1);
    EXPECT_EQ(http.GetPage().Find("<pre>"), -1);
  }
  // Having debug info is not enough: a missing parameter, "0" and "x" all leave it out, and "1"
  // shows it. A new exception is made for each value, so each page is built with the parameter as
  // it then stands.
  for (const char* debug : {"0", "x"}) {
    request_->params["debug"] = debug;
    EXPECT_EQ(GHttpExc(error).GetPage().Find("<pre>"), -1) << debug;
  }
  request_->params["debug"] = "1";
  GHttpExc debugging(error);
  const GStr& page = debugging.GetPage();
  // Debug info goes into the page as it is, markup included, so values in it must already be
  // escaped by whoever adds it, as GSQLExc does.
  const GStr tail("\n<pre>trace <1>\n</pre>\n</body></html>");
  EXPECT_EQ(page.Right(tail.GetLength()), tail) << page.c_str();
}

TEST_F(GFatalExcTest, SqlExceptionTakesTheRecordsFields) {
  refptr<FakeDBError> record = new FakeDBError(GStr("[Vendor][Driver]Table missing"));
  record->last_sql = "SELECT * FROM t";
  record->context = "main";
  {
    GSQLExc sql(record);
    refptr<GErrMsg> error = sql.GetError();
    // Without an error of its own, the exception uses the one in the record and adds the record's
    // fields to it.
    EXPECT_EQ(error.get(), record->error.get());
    // The bracketed prefixes are cut from the message attribute, while the debug info keeps the
    // driver's whole text.
    EXPECT_EQ(error->Attributes().Find("message")->text, "Table missing");
    EXPECT_EQ(error->Attributes().Find("operation")->text, "SQLExecute");
    EXPECT_EQ(error->Attributes().Find("status")->text, "42S02");
    EXPECT_EQ(error->Attributes().Find("native_error")->text, "208");
    EXPECT_EQ(error->Attributes().Find("last_sql")->text, "SELECT * FROM t");
    EXPECT_EQ(error->Attributes().Find("context")->text, "main");
    EXPECT_EQ(error->GetDebugInfo(),
              "ODBC Error message:\n[Vendor][Driver]Table missing\n\nLast SQL statement:\n<pre>\nSELECT * FROM t\n"
              "</pre>\n\nIn database context 'main'\n");
    EXPECT_TRUE(sql.IsReported());
  }
  EXPECT_NE(ErrorLog().find("Error D019: ODBC Error"), std::string::npos);
}

TEST_F(GFatalExcTest, SqlExceptionShowsDriverTextAndSqlAsTextInItsHtmlDebugInfo) {
  refptr<FakeDBError> record = new FakeDBError(GStr("[x]value <b>x</b> & 'y'"));
  // An unescaped </pre> in the statement would end the block that the debug info puts around it.
  record->last_sql = "INSERT INTO t VALUES ('</pre><script>alert(1)</script>')";
  record->context = "a<b";
  record->native_errors = "-308,5";
  GSQLExc sql(record);
  refptr<GErrMsg> error = sql.GetError();
  EXPECT_EQ(error->GetDebugInfo(),
            "ODBC Error message:\n[x]value &lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39;\n\nLast SQL statement:\n<pre>\n"
            "INSERT INTO t VALUES (&#39;&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;)\n</pre>\n"
            "\nIn database context 'a&lt;b'\n");
  // The attributes keep the raw text, and a list of native codes is passed on as it stands, sign
  // and comma included.
  EXPECT_EQ(error->Attributes().Find("native_error")->text, "-308,5");
  EXPECT_EQ(error->Attributes().Find("message")->text, "value <b>x</b> & 'y'");
}

TEST_F(GFatalExcTest, SqlExceptionWithoutNativeCodesSetsNoNativeError) {
  refptr<FakeDBError> record = new FakeDBError(GStr("No data found"));
  record->native_errors = "";
  GSQLExc sql(record);
  // Without codes the attribute is missing altogether rather than present and empty.
  EXPECT_EQ(sql.GetError()->Attributes().Find("native_error"), nullptr);
}

TEST_F(GFatalExcTest, SqlExceptionKeepsAGivenContextAndUnclosedPrefixes) {
  refptr<FakeDBError> record = new FakeDBError(GStr("[open prefix"));
  refptr<GErrMsg> error = Error('D', 32);
  error->SetAttr("context", "partner");
  record->context = "main";
  GSQLExc sql(record, error);
  EXPECT_EQ(sql.GetError().get(), error.get());
  // The context was set before the exception was made and is kept over the record's "main". The
  // message has an opening bracket without a closing one, so nothing is cut from it.
  EXPECT_EQ(error->Attributes().Find("context")->text, "partner");
  EXPECT_EQ(error->Attributes().Find("message")->text, "[open prefix");
}

TEST_F(GFatalExcTest, ACancelledStatementIsNotLogged) {
  // D035 is left out of the log but still counts as in flight, unlike a GHttpExc, which does
  // neither.
  GSQLExc sql(new FakeDBError(GStr("cancelled"), 'D', 35));
  EXPECT_FALSE(sql.IsReported());
  EXPECT_TRUE(sql.IsCounted());
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
