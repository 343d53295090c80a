// Parsing and formatting give the same texts whatever locale the host
// process runs in: the cases run again under a German locale, whose decimal
// separator is a comma and whose thousands separator is a point.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/numberformat/number_format_cases.h"
#include "tests/fakes/program_run.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The process's locale set to de_DE.UTF-8, compiled into a temporary
// directory (LOCPATH), and back to "C" at the end.
class GermanLocale {
 public:
  GermanLocale() {
    const ProgramRun run =
        RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", dir_ / "de_DE.UTF-8"}, true);
    EXPECT_EQ(run.status, 0) << run.out;
    set_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;

  bool IsSet() const { return set_; }

 private:
  TempDir dir_;
  ScopedEnv locales_{"LOCPATH", dir_.path()};
  bool set_ = false;
};

TEST(NumberFormatFunctions, GiveTheSameTextsUnderAGermanLocale) {
  const GermanLocale german;
  ASSERT_TRUE(german.IsSet());
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  RunCases(FunctionFamilies(), kNumberFormatCases);
}

}  // namespace
