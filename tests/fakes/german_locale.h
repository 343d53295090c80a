// The process's locale set to de_DE.UTF-8 (decimal comma, German month and
// day names), compiled by localedef into a temporary directory (LOCPATH),
// and back to "C" at the end.
//
//   const GermanLocale german;
//   ASSERT_TRUE(german.IsSet());
#pragma once

#include <gtest/gtest.h>

#include <clocale>

#include "tests/fakes/program_run.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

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
