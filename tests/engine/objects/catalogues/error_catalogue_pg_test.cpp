// The error catalogue on PostgreSQL: fixed-width codes, long texts, reloads.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include "tests/engine/objects/catalogues/error_catalogue_cases.h"

namespace {

class ErrorCataloguePgTest : public ErrorCatalogueCases {
 protected:
  void SetUp() override { OpenWithTable(true); }
};

TEST_F(ErrorCataloguePgTest, ReadsItsTable) {
  APaddedCodeIsFoundByLetterNumberAndLanguage();
  Sql("DELETE FROM errors");
  TheLaterOfTwoRowsWinsAndNoOtherLanguageStandsIn();
  Sql("DELETE FROM errors");
  ALongInfoIsReadWholeAndNullTextsAreEmpty();
  Sql("DELETE FROM errors");
  AReloadReadsTheTableAgainAndKeepsHandedOutEntries();
}

}  // namespace
