// The trace file of the request's thread written, renamed and its options
// set; URLs numbered in sessions by an application-wide counter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/funcs/request_stage.h"

namespace {

class CallTraceNetFunctionsTrace : public RequestStage {
 protected:
  // Free lines traced (option 0x0008), into the log directory of the test.
  CallTraceNetFunctionsTrace() { StartWithValues("\"trace options\"=dword:00000008\n"); }

  // The names in the log directory that end in `extension`, and whether any
  // holds `text`.
  bool Traced(const std::string& extension, const std::string& text) const {
    for (const auto& entry : std::filesystem::directory_iterator(log_dir())) {
      if (entry.path().extension() == extension && ReadFile(entry.path()).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(CallTraceNetFunctionsTrace, WriteAddsALineToTheThreadsTrace) {
  const Served served = Get({"trace_write(\"step 2 of the import\")", "trace_options()"});
  EXPECT_EQ(Describe(served, 0), "undef");
  EXPECT_EQ(Describe(served, 1), "number/0 8");
  EXPECT_TRUE(Traced(".old", "step 2 of the import"));
}

TEST_F(CallTraceNetFunctionsTrace, RenameNamesTheClosedFileInsideTheLogDirectory) {
  const Served served = Get({"trace_rename(\"import.trc\")", "trace_write(\"renamed\")"});
  EXPECT_EQ(Describe(served, 0), "undef");
  ASSERT_TRUE(std::filesystem::exists(log_dir() / "import.trc"));
  EXPECT_NE(ReadFile(log_dir() / "import.trc").find("renamed"), std::string::npos);
}

TEST_F(CallTraceNetFunctionsTrace, RenameRefusesNamesThatLeaveTheLogDirectory) {
  for (const char* name : {"../x", "a/b", "c:x", "/tmp/x", "..\\\\x"}) {
    const Served served = Get({std::string("trace_rename(\"") + name + "\")"});
    EXPECT_EQ(Describe(served, 0), "!S033") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_FALSE(std::filesystem::exists(log_dir() / "a"));
}

TEST_F(CallTraceNetFunctionsTrace, OptionsOfTheThreadAndOfTheApplication) {
  // The thread's bits: set, the previous ones returned; negative: the
  // application's.
  Served served = Get({"trace_options(0x1008)", "trace_options()", "trace_options(-1)", "trace_options()"});
  EXPECT_EQ(Describe(served, 0), "number/0 8");
  EXPECT_EQ(Describe(served, 1), "number/0 4104");
  EXPECT_EQ(Describe(served, 3), "number/0 8");
  // The application's default returned, the override set; negative removes
  // it.
  served = Get({"trace_options(0, true)", "trace_options(0, true)"});
  EXPECT_EQ(Describe(served, 0), "number/0 8");
  EXPECT_EQ(Describe(served, 1), "number/0 0");
  EXPECT_EQ(global_->GetTraceOptions(), 0);
  served = Get({"trace_options(-5, true)"});
  EXPECT_EQ(global_->GetTraceOptions(), 8);
}

class CallTraceNetFunctionsUrls : public RequestStage {
 protected:
  CallTraceNetFunctionsUrls() { StartActions(); }
};

TEST_F(CallTraceNetFunctionsUrls, NumbersComeFromOneCounterAcrossSessions) {
  const Served ann = Get({"session_create(\"ann\")", "save_url(\"/a?x=1\")", "save_url(\"/a?x=1\")", "save_url(\"/b\")",
                          "fetch_url(save_url(\"/b\"))", "fetch_url(99)"});
  EXPECT_EQ(Describe(ann, 1), "number/0 1");
  EXPECT_EQ(Describe(ann, 2), "number/0 1");
  EXPECT_EQ(Describe(ann, 3), "number/0 2");
  EXPECT_EQ(Describe(ann, 4), "string /b");
  EXPECT_EQ(Describe(ann, 5), "string ");
  const Served bob = Get({"session_create(\"bob\")", "save_url(\"/a?x=1\")", "fetch_url(1)"});
  EXPECT_EQ(Describe(bob, 1), "number/0 3");
  EXPECT_EQ(Describe(bob, 2), "string ");
}

TEST_F(CallTraceNetFunctionsUrls, ANumberGivenTakesOverItsEntryAndTheRequestsOwnUrlIsTheDefault) {
  const Served served = Get({"session_create(\"ann\")", "save_url(\"/a\")", "save_url(1, \"/c\")", "fetch_url(1)",
                             "fetch_url(save_url())"},
                            "x=1&y=2");
  EXPECT_EQ(Describe(served, 2), "number/0 1");
  EXPECT_EQ(Describe(served, 3), "string /c");
  EXPECT_EQ(Describe(served, 4), "string /app/public/page.zml?x=1&y=2");
}

// A failed internal check, as the session is always there for a page.
TEST(CallTraceNetFunctions, WithoutSessionTheyFail) {
  stage::FunctionStage stage(FunctionFamilies());
  for (const char* expression : {"save_url(\"/a\")", "fetch_url(1)"}) {
    try {
      const stage::Outcome outcome = stage.Eval(expression);
      ADD_FAILURE() << expression << " raised nothing";
    } catch (GFatalExc* raised) {
      EXPECT_EQ(raised->GetError()->GetCode().str(), "W001");
      EXPECT_EQ(stage::AttributeOf(*raised->GetError(), "expr"), "session != NULL");
      delete raised;
    }
  }
}

}  // namespace
