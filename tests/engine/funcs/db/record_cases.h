// The record functions' cases, run on SQLite and on PostgreSQL. Rows are
// changed with "commit", or inside the page's transaction.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tests/engine/funcs/db/db_engine.h"

// Each method runs engine expressions and compares their flattened results, then in many cases
// reads the tables with SQL to see what was really stored. The methods count on the starting rows
// of people, ids 1 to 3 at version 1, and some leave changes behind. Before two of them share a
// test, check that they do not touch the same rows: Deletes() removes id 3, which DecimalComma()
// and Reads() need.
class DbRecordCases : public DbEngine {
 protected:
  using Texts = std::vector<std::string>;

  // The amount column has a different type on each database, so it is read as whole tenths, which
  // print alike on both: 1.5 reads as 15.
  std::string Person(int id) {
    return Rows("SELECT name, name2, city, CAST(amount * 10 AS INTEGER) AS tenths, _ver FROM people WHERE id = " +
                std::to_string(id));
  }

  void UnchangedAndStale() {
    // Changes made inside the page's transaction outlast the Results() call, so no "commit" option
    // is needed and Person() sees them afterwards.
    in_transaction_ = true;
    // The same values: nothing written, the table not marked changed, the
    // version written back.
    EXPECT_EQ(Results({"x.id = 1", "x.name = \"Ann\"", "db_update_record(\"people\", x)", "x._ver",
                       "db_transinfo()[0].dirty_list"})[2] +
                  "," + Results({"x.id = 1", "x.name = \"Ann\"", "db_update_record(\"people\", x)", "x._ver",
                                 "db_transinfo()[0].dirty_list"})[4],
              "true,[]");
    // The form carried no version, so the 1 can only come from the stored row. It has not moved
    // on, because nothing was written.
    EXPECT_EQ(Results({"x.id = 1", "x.name = \"Ann\"", "db_update_record(\"people\", x)", "x._ver"})[3], "1");
    // A change: the version moves on and is written back.
    EXPECT_EQ(Results({"x.id = 1", "x._ver = 1", "x.name = \"Anna\"", "db_update_record(\"people\", x)", "x._ver"}),
              (Texts{"undef", "undef", "undef", "true", "2"}));
    EXPECT_EQ(Person(1), "[record=[name=Anna, name2=A2, city=Bern, tenths=15, _ver=2]]");
    // A form read at version 1 is stale now.
    EXPECT_EQ(Results({"x.id = 1", "x._ver = 1", "x.name = \"Old\"", "db_update_record(\"people\", x)"})[3],
              "!D013");
    // The row is read again to show that the refused update left both the name and version 2
    // alone.
    EXPECT_EQ(Person(1), "[record=[name=Anna, name2=A2, city=Bern, tenths=15, _ver=2]]");
  }

  // skip_compare keeps name and city out of the comparison; name2 is still
  // compared, so only a change of name2 writes the row.
  void SkipCompare() {
    // The list has a space before "name" and another after the comma, so the case also needs the
    // column names to be found with blanks around them.
    const std::string update =
        "db_update_record(\"people\", x, {\"skip_compare\" => \" name, city\", \"commit\" => true})";
    // name and city differ from the row but are skipped, and name2 equals the stored B2. The call
    // finds no change, and the version comes back as 1.
    EXPECT_EQ(Results({"x.id = 2", "x.name = \"Zed\"", "x.city = \"Zug\"", "x.name2 = \"B2\"", update, "x._ver"})
                  .back(),
              "1");
    EXPECT_EQ(Person(2), "[record=[name=Bob, name2=B2, city=Chur, tenths=20, _ver=1]]");
    // Now name2 differs, B3 against B2, and the whole form is written: the skipped name and city
    // go in too, and the version becomes 2.
    EXPECT_EQ(Results({"x.id = 2", "x.name = \"Zed\"", "x.city = \"Zug\"", "x.name2 = \"B3\"", update, "x._ver"})
                  .back(),
              "2");
    EXPECT_EQ(Person(2), "[record=[name=Zed, name2=B3, city=Zug, tenths=20, _ver=2]]");
  }

  // Values are data, never SQL: a key or a number that is not one whole
  // number is refused and nothing changes. `own_cases` are rows only the
  // database at hand can give (a column its driver reports read-only).
  void RefusedValues(std::span<const EngineCase> own_cases = {}) {
    // An expected error may be the bare code or the code with its details. "four" shows how
    // details are derived: 4 characters for a column that takes 3 give datalen=4 and length=3. The
    // column born refuses a time of day, and opens refuses a date.
    const EngineCase cases[] = {
        {"db_update_record(\"people\", {\"id\" => \"1 OR 1=1\", \"name\" => \"All\"})",
         "!D007 func=db_update_record; field=id; value=1 OR 1=1"},
        {"db_update_record(\"people\", {\"id\" => \"1;DROP TABLE people\", \"name\" => \"All\"})", "!D007"},
        {"db_update_record(\"people\", {\"id\" => 3, \"amount\" => \"inf\"})",
         "!D006 func=db_update_record; field=amount; value=inf"},
        {"db_update_record(\"people\", {\"id\" => 3, \"amount\" => \"0x10\"})", "!D006"},
        {"db_update_record(\"people\", {\"id\" => 3, \"amount\" => \"2 apples\"})", "!D006"},
        {"db_delete_single_record(\"people\", {\"id\" => \"3 OR 1=1\"})", "!D007"},
        {"db_create_record(\"people\", {\"id\" => 9, \"nosuch\" => 1}, {\"strict\" => true})",
         "!D037 func=db_create_record; table=people; fields=nosuch"},
        {"db_update_record(\"nokey\", {\"x\" => 1})", "!D028 func=db_update_record; table=nokey"},
        {"db_update_record(\"missing\", {\"x\" => 1})", "!D001 func=db_update_record; table=missing"},
        {"db_update_record(\"people\", \"page::nosuch\")", "!D003 func=db_update_record; basename=page::nosuch"},
        {"db_update_record(\"people\", {\"id\" => 77, \"name\" => \"None\"})", "!D012"},
        {"db_update_record(\"kinds\", {\"id\" => 1, \"qty\" => \" \"})", "!D005 func=db_update_record; field=qty"},
        {"db_create_record(\"kinds\", {\"id\" => 1, \"qty\" => 1, \"code\" => \"four\"})",
         "!D008 func=db_create_record; field=code; value=four; datalen=4; length=3"},
        {"db_create_record(\"kinds\", {\"id\" => 1, \"qty\" => 1, \"born\" => \"12:30:00\"})",
         "!D009 func=db_create_record; field=born; value=12:30:00"},
        {"db_update_record(\"kinds\", {\"id\" => 1, \"opens\" => \"2024-05-01\"})",
         "!D010 func=db_update_record; field=opens; value=2024-05-01"},
        {"db_create_record(\"kinds\", {\"id\" => 1, \"qty\" => 1, \"seen\" => \"soon\"})",
         "!D011 func=db_create_record; field=seen; value=soon"},
        {"db_delete_single_record(\"days\", {\"day\" => \"2024-05-01\"})",
         "!D034 func=db_delete_single_record; field=day"},
        {"db_delete_single_record(\"twins\", {\"id\" => 1, \"_ver\" => 1})", "!D014 func=db_delete_single_record"},
        {"db_create_record(\"neg\", {\"label\" => \"y\"})", "!D023 func=db_create_record; column=id; table=neg"},
    };
    // A fatal failure inside a helper ends only the helper. The macro ends this method as well, so
    // the cases do not run on a half-made setup.
    ASSERT_NO_FATAL_FAILURE(DuplicateKeys());
    RunCases(cases);
    RunCases(own_cases);
    // All three rows must still hold their starting values. ORDER BY matters, since the names
    // record, record2 and record3 follow the order in which rows arrive.
    EXPECT_EQ(Rows("SELECT id, name, CAST(amount * 10 AS INTEGER) AS tenths FROM people ORDER BY id"),
              "[record=[id=1, name=Ann, tenths=15], record2=[id=2, name=Bob, tenths=20], "
              "record3=[id=3, name=Cid, tenths=30]]");
  }

  // An error about one value names the value as the form knows it: the
  // values' name, a dot and the column.
  void ValueFieldNames() {
    // The last expression of each row is the one that must fail. A variable gives its own name as
    // prefix, and so does a name passed as a string, "page::f". A hash literal has no name, which
    // is why RefusedValues() expects a plain "field=id". The second row never sets x.id, yet the
    // error still names it as the missing key.
    const struct {
      std::vector<std::string> expressions;
      const char* code;
      const char* field;
    } cases[] = {
        {{"x.id = \"2x\"", "db_update_record(\"people\", x)"}, "D007", "x.id"},
        {{"x.name = \"Nokey\"", "db_update_record(\"people\", x)"}, "D004", "x.id"},
        {{"page::f.id = 3", "page::f.amount = \"inf\"", "db_update_record(\"people\", \"page::f\")"}, "D006",
         "page::f.amount"},
        {{"y.id = 8", "y.amount = \"lots\"", "db_create_record(\"people\", y)"}, "D006", "y.amount"},
        {{"y.id = \"8x\"", "db_delete_single_record(\"people\", y)"}, "D007", "y.id"},
    };
    for (const auto& row : cases) {
      SCOPED_TRACE(row.expressions.back());
      const std::vector<stage::Outcome> outcomes = Serve(row.expressions).outcomes;
      // The size is checked first because back() on an empty vector is undefined.
      ASSERT_EQ(outcomes.size(), row.expressions.size());
      // This is a reference into outcomes, so that vector has to stay alive and unchanged while
      // error is used.
      const refptr<GErrMsg>& error = outcomes.back().error;
      ASSERT_TRUE(error);
      EXPECT_EQ(error->GetCode().str(), row.code);
      EXPECT_EQ(error->GetField().str(), row.field);
    }
  }

  void DecimalComma() {
    // "2,5" has to be stored as 2.5, which reads back as 25 tenths; a value cut off at the comma
    // would give 20. The commit keeps the change for the query that follows.
    EXPECT_EQ(Result("db_update_record(\"people\", {\"id\" => 3, \"amount\" => \"2,5\"}, {\"commit\" => true})"),
              "true");
    EXPECT_EQ(Rows("SELECT CAST(amount * 10 AS INTEGER) AS tenths FROM people WHERE id = 3"), "[record=[tenths=25]]");
  }

  // The next id steps over an id inserted behind the engine's back.
  void GeneratedKeys() {
    in_transaction_ = true;
    // Ids 1 to 3 are taken, so the new row gets 4, and its version starts at 1.
    EXPECT_EQ(Results({"y.name = \"Dan\"", "db_create_record(\"people\", y)", "y.id", "y._ver"}),
              (Texts{"undef", "true", "4", "1"}));
    Sql("INSERT INTO people (id, name) VALUES (5, 'Behind')");
    // The engine gave out 4 last, but 5 is now in use, so the key must come out as 6.
    EXPECT_EQ(Results({"y.name = \"Eve\"", "db_create_record(\"people\", y)", "y.id"}), (Texts{"undef", "true", "6"}));
    EXPECT_EQ(Rows("SELECT id, name FROM people WHERE id > 3 ORDER BY id"),
              "[record=[id=4, name=Dan], record2=[id=5, name=Behind], record3=[id=6, name=Eve]]");
    // The database's own key is written back.
    EXPECT_EQ(Results({"z.label = \"first\"", "db_create_record(\"auto\", z)", "z.id"}),
              (Texts{"undef", "true", "1"}));
    EXPECT_EQ(Results({"z.label = \"second\"", "db_create_record(\"auto\", z)", "z.id"}),
              (Texts{"undef", "true", "2"}));
    // An explicit id that exists is a duplicate. Without "strict" the unknown column raises no
    // D037 as in RefusedValues(); the call ends in D012 instead.
    const EngineCase cases[] = {
        {"db_create_record(\"people\", {\"id\" => 1, \"name\" => \"Twice\"})",
         "!D025 func=db_create_record; table=people"},
        {"db_create_record(\"nokey\", {\"nosuch\" => 1})", "!D012 func=db_create_record"},
    };
    RunCases(cases);
  }

  void Deletes() {
    // The order of these rows matters. The first four must leave id 3 in place: false as the last
    // argument, or "really" set to false, deletes nothing, and "always_true" decides whether the
    // single delete still answers true. Then version 7 is refused against the stored 1, version 1
    // deletes the row, and the last call finds none.
    const EngineCase cases[] = {
        {"db_delete_single_record(\"people\", {\"id\" => 3}, false)", "true"},
        {"db_delete_single_record(\"people\", {\"id\" => 3}, {\"really\" => false, \"always_true\" => false})",
         "false"},
        {"db_delete_records(\"people\", \"\")", "-1"},
        {"db_delete_records(\"people\", \"id = 3\", false)", "0"},
        {"db_delete_single_record(\"people\", {\"id\" => 3, \"_ver\" => 7}, {\"commit\" => true})", "!D013"},
        {"db_delete_single_record(\"people\", {\"id\" => 3, \"_ver\" => 1}, {\"commit\" => true})", "true"},
        {"db_delete_single_record(\"people\", {\"id\" => 3}, {\"commit\" => true})", "!D012"},
    };
    RunCases(cases);
    EXPECT_EQ(Rows("SELECT id FROM people ORDER BY id"), "[record=[id=1], record2=[id=2]]");
  }

  // Outside a transaction an uncommitted change is the statement's own,
  // rolled back at its end; the page is told (D029) and the call succeeds.
  void WithoutTransaction() {
    // Serve() is used here because it gives the reported codes apart from the outcome, and this
    // call both succeeds and reports.
    const Served served = Serve({"db_update_record(\"people\", {\"id\" => 2, \"name\" => \"Lost\"})"});
    ASSERT_EQ(served.outcomes.size(), 1u);
    EXPECT_EQ(stage::FlatOf(*served.outcomes[0].result), "true");
    EXPECT_EQ(served.reported, std::vector<std::string>{"D029"});
    EXPECT_EQ(Person(2), "[record=[name=Bob, name2=B2, city=Chur, tenths=20, _ver=1]]");
  }

  void Reads() {
    // A number is looked up as the key and a string is taken as a condition. An id that matches no
    // row gives an empty record, while 0 is an error. The key of pair has two columns, a and b, so
    // one number cannot name a row there.
    const EngineCase cases[] = {
        {"db_get_record(\"people\", 2).name", "Bob"},
        {"db_get_record(\"people\", \"name = 'Cid'\").city", "Bern"},
        {"db_get_record(\"people\", 99)", "[]"},
        {"db_get_record(\"people\", 0)", "!D026 func=db_get_record; table=people"},
        {"db_get_record(\"pair\", 1)", "!D027 func=db_get_record; table=pair"},
    };
    RunCases(cases);
  }
};
