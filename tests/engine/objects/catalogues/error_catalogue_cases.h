// The error catalogue's cases, run on SQLite and on PostgreSQL.
#pragma once

#include <sstream>
#include <string>

#include "engine/objects/catalogues/error_catalogue.h"
#include "tests/engine/objects/catalogues/catalogue_database.h"

// Case bodies for the error catalogue, kept as plain protected methods so that a fixture for
// either database can call them. A derived fixture calls OpenWithTable() first; each case then
// inserts its rows, loads a catalogue from them and looks entries up by letter, number and
// language. The cases share the one table and clear nothing themselves, so a caller that runs
// several in one test empties it between them: the entry count and the UPDATE without a WHERE both
// reckon with a case's own rows alone.
class ErrorCatalogueCases : public CatalogueDatabaseTest {
 protected:
  void OpenWithTable(bool postgres) {
    Open(postgres);
    // Fixed-width code and language, as applications often declare them.
    Sql("CREATE TABLE errors (code CHAR(10), lang CHAR(5), error VARCHAR(1000), info TEXT)");
  }
  // Validate() runs here, so the rows a case wants to find are inserted before this call.
  refptr<ErrorCatalogue> Loaded() {
    refptr<ErrorCatalogue> catalogue = new ErrorCatalogue("errors");
    catalogue->Validate();
    return catalogue;
  }

  void APaddedCodeIsFoundByLetterNumberAndLanguage() {
    Sql("INSERT INTO errors VALUES ('D001', 'en', 'No database', 'Details of $location')");
    // PostgreSQL hands a CHAR(10) back as 'D001' and six blanks, and the language padded to five;
    // the lookup must match both without the padding.
    const refptr<ErrorTextEntry> entry = Loaded()->Find('D', 1, "en");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "No database");
    EXPECT_EQ(entry->details, "Details of $location");
  }

  void TheLaterOfTwoRowsWinsAndNoOtherLanguageStandsIn() {
    Sql("INSERT INTO errors VALUES ('H015', 'de', 'Erst', 'a')");
    Sql("INSERT INTO errors VALUES ('H015', 'de', 'Dann', 'b')");
    const refptr<ErrorCatalogue> catalogue = Loaded();
    ASSERT_TRUE(catalogue->Find('H', 15, "de"));
    EXPECT_EQ(catalogue->Find('H', 15, "de")->title, "Dann");
    EXPECT_FALSE(catalogue->Find('H', 15, "en")) << "no fallback to another language";
    EXPECT_FALSE(catalogue->Find('H', 16, "de"));
    // Two rows, one entry: the count is of distinct code and language pairs.
    EXPECT_EQ(catalogue->GetEntryCount(), 1u);
  }

  void ALongInfoIsReadWholeAndNullTextsAreEmpty() {
    std::string info;
    // The letters cycle, so a chunk lost or read twice would shift the text and fail the
    // comparison.
    for (int i = 0; i < 1500; ++i) info += static_cast<char>('a' + i % 26);
    Sql("INSERT INTO errors VALUES ('S004', 'fi', 'Virhe', '" + info + "')");
    Sql("INSERT INTO errors VALUES ('S005', 'fi', NULL, NULL)");
    const refptr<ErrorCatalogue> catalogue = Loaded();
    ASSERT_TRUE(catalogue->Find('S', 4, "fi"));
    EXPECT_EQ(catalogue->Find('S', 4, "fi")->details.str(), info);
    ASSERT_TRUE(catalogue->Find('S', 5, "fi"));
    EXPECT_EQ(catalogue->Find('S', 5, "fi")->title, "");
  }

  void AReloadReadsTheTableAgainAndKeepsHandedOutEntries() {
    Sql("INSERT INTO errors VALUES ('D001', 'en', 'Old', '')");
    const refptr<ErrorCatalogue> catalogue = Loaded();
    const refptr<ErrorTextEntry> held = catalogue->Find('D', 1, "en");
    Sql("UPDATE errors SET error = 'New'");
    catalogue->SetDirty(false, false);
    catalogue->Validate();
    ASSERT_TRUE(catalogue->Find('D', 1, "en"));
    EXPECT_EQ(catalogue->Find('D', 1, "en")->title, "New");
    // A reload must put a new entry in place of the old one; writing into the old one would change
    // what `held` shows.
    EXPECT_EQ(held->title, "Old");
  }
};
