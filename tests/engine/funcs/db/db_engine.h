// The database functions in the whole engine on a database of the test
// (database_engine.h), with the tables the cases read and change, made in
// the order of their names:
//   people  id INT key, name, name2, city, amount (decimal), "_ver"
//           INTEGER; rows 1 Ann/Bern, 2 Bob/Chur, 3 Cid/Bern, all at
//           version 1
//   pair    key (a, b), note; an index over (note, a)
//   nokey   x INT, without a primary key
//   auto    id filled by the database (INTEGER PRIMARY KEY, SERIAL), label
// and for the record functions' value errors (MakeValueTables):
//   days    day DATE key, note
//   kinds   id INT key, qty INT NOT NULL, code VARCHAR(3), born DATE,
//           opens TIME, seen TIMESTAMP; no rows
//   neg     id INT key, label; one row at id -5 (no next id to count on)
//   twins   id INT key, "_ver" INTEGER; no rows (see DuplicateKeys)
#pragma once

#include <string>
#include <vector>

#include "tests/engine/funcs/database_engine.h"

class DbEngine : public DatabaseEngine {
 protected:
  DbEngine() : DatabaseEngine("dbfuncs") {}

  // `decimal`: the type of a decimal column; `auto_key`: the declaration of
  // a key the database fills.
  void MakeTables(const std::string& decimal, const std::string& auto_key) {
    Sql("CREATE TABLE auto (id " + auto_key + ", label VARCHAR(20))");
    Sql("CREATE TABLE nokey (x INT)");
    Sql("CREATE TABLE pair (a INT NOT NULL, b INT NOT NULL, note VARCHAR(10), PRIMARY KEY (a, b))");
    Sql("CREATE INDEX pair_note ON pair (note, a)");
    Sql("INSERT INTO pair VALUES (1, 1, 'x')");
    Sql("CREATE TABLE people (id INT NOT NULL PRIMARY KEY, name VARCHAR(40), name2 VARCHAR(40), city VARCHAR(40), "
        "amount " + decimal + ", \"_ver\" INTEGER)");
    Sql("INSERT INTO people VALUES (1, 'Ann', 'A2', 'Bern', 1.5, 1)");
    Sql("INSERT INTO people VALUES (2, 'Bob', 'B2', 'Chur', 2, 1)");
    Sql("INSERT INTO people VALUES (3, 'Cid', 'C2', 'Bern', 3, 1)");
  }
  // The tables of the value errors' cases (listed above), after MakeTables.
  void MakeValueTables() {
    Sql("CREATE TABLE days (day DATE NOT NULL PRIMARY KEY, note VARCHAR(10))");
    Sql("CREATE TABLE kinds (id INT NOT NULL PRIMARY KEY, qty INT NOT NULL, code VARCHAR(3), born DATE, "
        "opens TIME, seen TIMESTAMP)");
    Sql("CREATE TABLE neg (id INT NOT NULL PRIMARY KEY, label VARCHAR(10))");
    Sql("INSERT INTO neg VALUES (-5, 'x')");
    Sql("CREATE TABLE twins (id INT NOT NULL PRIMARY KEY, \"_ver\" INTEGER)");
  }

  // Makes the table twins again without its key and with two rows under one
  // id, once the engine has read its metadata: a key the engine knows of
  // that the rows do not keep.
  void DuplicateKeys() {
    ASSERT_EQ(Result("db_primarykey(\"twins\")"), "[id]");
    Sql("DROP TABLE twins");
    Sql("CREATE TABLE twins (id INT, \"_ver\" INTEGER)");
    Sql("INSERT INTO twins VALUES (1, 1)");
    Sql("INSERT INTO twins VALUES (1, 1)");
  }

  // The expressions' results in one request, flattened (stage::FlatOf), an
  // error as "!" and its code.
  std::vector<std::string> Results(const std::vector<std::string>& expressions) {
    std::vector<std::string> results;
    for (const stage::Outcome& outcome : Serve(expressions).outcomes) {
      results.push_back(outcome.error ? "!" + outcome.error->GetCode().str() : stage::FlatOf(*outcome.result));
    }
    return results;
  }
  // One expression's flattened result in a request of its own.
  std::string Result(const std::string& expression) {
    const std::vector<std::string> results = Results({expression});
    return results.empty() ? std::string("(none)") : results[0];
  }
  // The rows of `sql` as the default database holds them now.
  std::string Rows(const std::string& sql) { return Result("db_execute(\"" + sql + "\")"); }
};
