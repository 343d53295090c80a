// format of a datetime without a pattern takes the application's
// "dateformat", and the default form when it is unset or empty.
#include <gtest/gtest.h>

#include "tests/engine/funcs/engine_thread_stage.h"

namespace {

using DateFormatParameter = EngineThreadStage;

TEST_F(DateFormatParameter, GivesThePatternOfTheApplication) {
  const std::string date = "format((datetime)\"2024-03-05 09:07:00\")";
  request_->params["dateformat"] = "DD.MM.YYYY";
  EXPECT_EQ(std::string(Eval(date).result->GetString()), "05.03.2024");
  request_->params["dateformat"] = "";
  EXPECT_EQ(std::string(Eval(date).result->GetString()), "2024-03-05 09:07:00");
  EXPECT_EQ(std::string(Eval("format((datetime)\"2024-03-05 09:07:00\", \"hh\")").result->GetString()), "09");
}

}  // namespace
