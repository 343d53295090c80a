// The error catalogue on SQLite, and its record in the application data file.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "tests/engine/objects/catalogues/error_catalogue_cases.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"

namespace {

// Runs the shared error catalogue cases on SQLite, one test each, so each starts on a newly
// created table. Two further tests cover the catalogue's stream form: Write() and ReadNew() must
// round-trip, and a malformed record must raise an error instead of giving a partial catalogue.
// FromRecord() lets these tests state just the part of the record that follows the header.
class ErrorCatalogueTest : public ErrorCatalogueCases {
 protected:
  void SetUp() override { OpenWithTable(false); }

  // A catalogue read from `record` after a plain object's header.
  refptr<ErrorCatalogue> FromRecord(const std::string& record) {
    // The NULs are appended as single characters because one inside a literal would end the C
    // string there. The header is the name, "0:T" and an empty string, each closed by its NUL.
    std::istringstream in(std::string("errors") + '\0' + "0:T" + '\0' + '\0' + record);
    return ErrorCatalogue::ReadNew(in);
  }
};

TEST_F(ErrorCatalogueTest, APaddedCodeIsFoundByLetterNumberAndLanguage) { APaddedCodeIsFoundByLetterNumberAndLanguage(); }
TEST_F(ErrorCatalogueTest, TheLaterOfTwoRowsWinsAndNoOtherLanguageStandsIn) {
  TheLaterOfTwoRowsWinsAndNoOtherLanguageStandsIn();
}
TEST_F(ErrorCatalogueTest, ALongInfoIsReadWholeAndNullTextsAreEmpty) { ALongInfoIsReadWholeAndNullTextsAreEmpty(); }
TEST_F(ErrorCatalogueTest, AReloadReadsTheTableAgainAndKeepsHandedOutEntries) {
  AReloadReadsTheTableAgainAndKeepsHandedOutEntries();
}

TEST_F(ErrorCatalogueTest, ARecordRoundTripsAndAnEmptyOneIsEmpty) {
  Sql("INSERT INTO errors VALUES ('H015', 'de', 'Nicht gefunden: $url', 'Pfad')");
  Sql("INSERT INTO errors VALUES ('D001', 'en', 'No database', '')");
  std::ostringstream out;
  Loaded()->Write(out);
  std::istringstream in(out.str());
  const refptr<ErrorCatalogue> read = ErrorCatalogue::ReadNew(in);
  EXPECT_EQ(read->GetName(), "errors");
  EXPECT_EQ(read->GetEntryCount(), 2u);
  ASSERT_TRUE(read->Find('H', 15, "de"));
  EXPECT_EQ(read->Find('H', 15, "de")->title, "Nicht gefunden: $url");
  EXPECT_EQ(read->Find('H', 15, "de")->details, "Pfad");

  EXPECT_EQ(FromRecord("0{}")->GetEntryCount(), 0u);
  // The count comes first, then in braces each entry as code.language, title and a last text, each
  // closed by a NUL. Here the last texts are empty, hence two NULs in a row.
  const refptr<ErrorCatalogue> doubled = FromRecord(std::string("2{D001.en") + '\0' + "A" + '\0' + '\0' + "D001.en" +
                                                    '\0' + "B" + '\0' + '\0' + "}");
  EXPECT_EQ(doubled->Find('D', 1, "en")->title, "B") << "a later duplicate replaces an earlier one";
}

TEST_F(ErrorCatalogueTest, ABrokenRecordIsAnInvalidDataFile) {
  // `detail` need only occur somewhere in the debug text. The last record promises one entry and
  // ends inside it, so it tests the end of the stream rather than a wrong character.
  const struct {
    const char* record;
    const char* detail;
  } cases[] = {
      {"-1{}", "Negative nodecount: -1"},
      {"1[", "Expected '{' got '['"},
      {"0{)", "Expected '}' got ')'"},
      {"1{D001.en", "GCErrors::Read"},
  };
  for (const auto& c : cases) {
    try {
      FromRecord(c.record);
      ADD_FAILURE() << c.record << ": nothing raised";
    } catch (GFatalExc* raised) {
      // The exception is thrown as a pointer, so the handler owns it and must delete it, also when
      // an expectation fails.
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(owned->GetError()->GetCode(), "C005") << c.record;
      const std::string debug = owned->GetError()->GetDebugInfo().str();
      EXPECT_NE(debug.find(c.detail), std::string::npos) << c.record << ": " << debug;
    }
  }
}

}  // namespace
