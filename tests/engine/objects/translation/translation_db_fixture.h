// The translation table loaded from a real database (SQLite through
// unixODBC, the PostgreSQL cluster of the database tests): the same checks
// for each, the table named per test process so that runs side by side
// never share one.
#pragma once

// Before the ODBC headers, which make BOOL a macro the control block's
// "using BOOL" cannot follow.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <unistd.h>

#include <sstream>
#include <string>

#include "tests/engine/objects/translation/translation_test_support.h"
#include "tests/fakes/raised_error.h"

class TranslationDbTest : public LayerThreadTest {
 protected:
  void Connect(const std::string& connection_string) {
    UseContext(ConnectionContext(env_, connection_string, "test"));
    Run("DROP TABLE IF EXISTS " + table_name_);
    Run("CREATE TABLE " + table_name_ +
        " (guid varchar(255), uid varchar(255), attr varchar(255), lang varchar(15), modified integer, text text)");
  }
  void TearDown() override {
    if (context_) Run("DROP TABLE IF EXISTS " + table_name_);
  }
  void Insert(const std::string& values) { Run("INSERT INTO " + table_name_ + " VALUES " + values); }
  // A table of the test's rows, loaded.
  refptr<cached::GCTranslation> Loaded() {
    refptr<cached::GCTranslation> table = new cached::GCTranslation(table_name_.c_str());
    table->SetDatabase(true);
    table->Flush();
    return table;
  }

  // Languages with their fallback, marks, the later row, NULL and long texts.
  void CheckRowsAreLoaded() {
    const std::string long_text(3000, 'x');
    Insert(
        "('f', 'title', NULL, 'de', NULL, 'Titel'),"
        "('f', 'title', 'alt', 'de', 0, 'Bild'),"
        "('f', 'title', 'alt', 'de', NULL, 'Bild, neuer'),"
        "('f', 'title', '', 'fr', 1, 'Titre'),"
        "('f', 'title', '', NULL, 1, 'Title'),"
        "('f', 'long', '', 'de', NULL, '" + long_text + "'),"
        "('f', 'empty', '', 'de', NULL, '')");
    refptr<cached::GCTranslation> table = new cached::GCTranslation(table_name_.c_str());
    cached::GCTranslation::NodeTable nodes;
    EXPECT_EQ(table->LoadNodes(nodes), 6) << "every row but the marked one";
    table = Loaded();
    EXPECT_EQ(LookedUp(*table, "title", "de-CH", ""), "Titel") << "NULL attr: the element's text";
    EXPECT_EQ(LookedUp(*table, "title", "de", "alt"), "Bild, neuer") << "the later row wins";
    EXPECT_EQ(LookedUp(*table, "title", "fr", ""), "(hidden)") << "a marked translation is left out";
    EXPECT_EQ(LookedUp(*table, "title", "", ""), "Title") << "the default language whatever its mark";
    EXPECT_EQ(LookedUp(*table, "title", "it", ""), "(none)");
    EXPECT_EQ(LookedUp(*table, "long", "de", ""), long_text) << "read in pieces";
    EXPECT_EQ(LookedUp(*table, "empty", "de", ""), "");
    EXPECT_TRUE(table->FindNode("f", "title", "de", false)->FindAttribute("", false)->IsFromTable());
  }

  // A table read from a data file keeps its nodes; rows replace its texts.
  void CheckDataFileNodesAreOverlaid() {
    Insert("('f', 'title', '', 'de', NULL, 'Titel aus der Tabelle')");
    refptr<cached::GCTranslation> packed = new cached::GCTranslation(table_name_.c_str());
    Register(*packed, "title", "de", "", "Titel aus der Datei");
    Register(*packed, "title", "de", "alt", "Bild aus der Datei");
    Register(*packed, "other", "de", "", "Anderes");
    std::istringstream in(SerialForm(*packed));
    const refptr<cached::GCTranslation> table = cached::GCTranslation::ReadNew(in);
    table->SetDatabase(true);
    for (int flush = 0; flush < 2; ++flush) {
      table->Flush();
      EXPECT_EQ(LookedUp(*table, "title", "de", ""), "Titel aus der Tabelle") << flush;
      EXPECT_EQ(LookedUp(*table, "title", "de", "alt"), "Bild aus der Datei") << flush;
      EXPECT_EQ(LookedUp(*table, "other", "de", ""), "Anderes") << flush;
    }
  }

  // A load that fails raises its database error and keeps the texts.
  void CheckAFailedLoadKeepsTheTexts() {
    Insert("('f', 'title', '', 'de', NULL, 'Titel')");
    const refptr<cached::GCTranslation> table = Loaded();
    Run("DROP TABLE " + table_name_);
    table->SetDirty(false, false);
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { table->Flush(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode().str().substr(0, 1), "D");
    EXPECT_TRUE(table->IsDirty()) << "the next use loads again";
    EXPECT_EQ(LookedUp(*table, "title", "de", ""), "Titel");
  }

  std::string connection_string_;
  const std::string table_name_ = "translation_" + std::to_string(getpid());
};
