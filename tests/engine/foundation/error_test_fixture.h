// An application with its error log in a fresh directory, for the tests of
// errors and exceptions: reports land in a file the test can read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/test_application.h"
#include "tests/fakes/temp_dir.h"

class ErrorTestFixture : public ::testing::Test {
 protected:
  ErrorTestFixture() : app_(GStr(dir_.path().c_str()), GStr("errors.log")), use_(app_) {}

  std::string ErrorLog() const { return ReadFile(dir_ / "errors.log"); }

  TempDir dir_;
  TestApplication app_;
  ScopedApplication use_;
};
