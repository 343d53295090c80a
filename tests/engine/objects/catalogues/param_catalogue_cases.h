// The parameters' cases, run on SQLite and on PostgreSQL: the registry key
// "\Param" of the instance and the tables "param" or, per identity,
// "param_name", "param_value" and "param_selection".
#pragma once

#include <string>

#include "engine/foundation/registry/gregkey.h"
#include "engine/objects/catalogues/param_catalogue.h"
#include "tests/engine/objects/catalogues/catalogue_database.h"
#include "tests/fakes/scoped_registry.h"

// Case bodies for the parameters, which come from the registry, from one table, or from three
// tables that give each identity its own choice. Loaded() builds a catalogue and reads it at once,
// so a case creates its tables and rows before; Value() then looks single names up. This variable
// is the identity the catalogue's callback reports. It is shared by the whole test program, so a
// case that changes it sets it back to 0.
inline int32_t caller_identity = 0;

class ParamCatalogueCases : public CatalogueDatabaseTest {
 protected:
  static constexpr char kKey[] = "SOFTWARE\\Test\\app";

  std::string Value(ParamCatalogue& params, const char* name) {
    const refptr<ZenItem> value = params.GetValue(name);
    return value ? value->GetString() : "<none>";
  }
  // The callback reads caller_identity at each call, so a case can switch identities on a
  // catalogue already loaded.
  refptr<ParamCatalogue> Loaded(bool tables, bool per_identity) {
    refptr<ParamCatalogue> params =
        new ParamCatalogue("param", tables, per_identity, GStr(kKey), [] { return caller_identity; });
    params->ReadValues();
    return params;
  }

  // The registry has "servername" too. The row's 'Servername  ' must lose its blanks and capital
  // to meet that name and replace its value. The table stays behind, so a caller drops it before
  // another case creates it.
  void ATableValueReplacesTheRegistrysAndLosesTrailingBlanks() {
    Sql("CREATE TABLE param (name VARCHAR(100), value VARCHAR(1000))");
    Sql("INSERT INTO param VALUES ('Servername  ', 'db.example  ')");
    Sql("INSERT INTO param VALUES ('session_agelimit', '600')");
    const refptr<ParamCatalogue> params = Loaded(true, false);
    EXPECT_EQ(Value(*params, "servername"), "db.example") << "the table's, without its trailing blanks";
    EXPECT_EQ(Value(*params, "session_agelimit"), "600");
    EXPECT_EQ(Value(*params, "accepted_languages"), "en,fi ") << "a registry string keeps its blanks";
    // The registry holds dword 0xfa, which reads as the decimal text 250.
    EXPECT_EQ(Value(*params, "querylog_min_duration"), "250");
    EXPECT_EQ(Value(*params, "Servername"), "<none>") << "names are stored lower-case";
  }

  void EachIdentityReadsItsOwnSelectionElseTheDefault() {
    Sql("CREATE TABLE param_name (param_name VARCHAR(50), def_param_value_id INTEGER)");
    Sql("CREATE TABLE param_value (param_value_id INTEGER, param_name VARCHAR(50), param_value VARCHAR(200))");
    Sql("CREATE TABLE param_selection (identity_id INTEGER, param_value_id INTEGER)");
    Sql("INSERT INTO param_name VALUES ('theme', 1)");
    Sql("INSERT INTO param_value VALUES (1, 'theme', 'light')");
    Sql("INSERT INTO param_value VALUES (2, 'theme', 'dark  ')");
    Sql("INSERT INTO param_selection VALUES (7, 2)");
    const refptr<ParamCatalogue> params = Loaded(true, true);
    // Identity 7 has selected value 2, 'dark'. 8 and 0 have no selection and get the default of
    // param_name, value 1, 'light'. One catalogue serves all three, so a value read for one must
    // not be served to the next.
    const struct {
      int32_t identity;
      const char* theme;
    } cases[] = {{7, "dark"}, {8, "light"}, {0, "light"}};
    for (const auto& c : cases) {
      caller_identity = c.identity;
      EXPECT_EQ(Value(*params, "theme"), c.theme) << "identity " << c.identity;
    }
    caller_identity = 0;
  }

  void ADirtyCatalogueReloadsOnItsNextRead() {
    Sql("CREATE TABLE param (name VARCHAR(100), value VARCHAR(1000))");
    Sql("INSERT INTO param VALUES ('servername', 'one')");
    const refptr<ParamCatalogue> params = Loaded(true, false);
    params->Validate();
    const uint64_t clean = params->Stamp();
    EXPECT_FALSE(GCParam::IsStale(clean));
    Sql("UPDATE param SET value = 'two'");
    EXPECT_EQ(Value(*params, "servername"), "one") << "clean: no reload";
    EXPECT_EQ(params->Stamp(), clean) << "nothing that a reader kept changed";
    params->SetDirty(false, false);
    EXPECT_TRUE(GCParam::IsStale(params->Stamp()));
    // No Validate() here: the read itself must notice the dirty mark and load the table again.
    EXPECT_EQ(Value(*params, "servername"), "two");
    EXPECT_FALSE(GCParam::IsStale(params->Stamp()));
    // The stamp must grow with a reload, so that a reader comparing it with the one it kept sees
    // that its copy is out of date.
    EXPECT_GT(params->Stamp(), clean) << "reloaded: what a reader kept before is old";
  }

  // As a member it is built before SetUp() runs, so the values are there when a case loads its
  // catalogue.
  ScopedRegistry registry_{std::string("[HKEY_LOCAL_MACHINE\\") + kKey + "\\Param]\n" +
                           "\"Accepted_Languages\"=\"en,fi \"\n"
                           "\"servername\"=\"registry\"\n"
                           "\"querylog_min_duration\"=dword:000000fa\n"};
};
