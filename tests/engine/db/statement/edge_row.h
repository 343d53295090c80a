// One row of the values a statement must carry whole, written through
// parameters supplied at execution and read back with GDBStmt::ReadData, on
// any database: CHAR(10) "abc", a VARCHAR ending in a line feed, 5000 and
// 40000 characters, 300000 binary bytes in pieces, a NULL DATE, a BIT, a
// DECIMAL(10,2), a TIMESTAMP, and texts of 30 and 31 characters whose
// "-- param" lines show how much of them is shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_item.h"

namespace edge_row {

// The column types that differ between the databases.
struct Ddl {
  const char* bit;     // "BIT" or "BOOLEAN"
  const char* binary;  // "BLOB" or "BYTEA"
};

inline std::string Long(size_t count) {
  std::string text;
  for (size_t i = 0; text.size() < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

inline std::string Binary(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

struct Column {
  const char* name;
  SQLSMALLINT sql_type;
  SQLULEN size;
  SQLSMALLINT digits;
};

// In the order of the table, the INSERT and the SELECT.
inline const Column kColumns[] = {
    {"c", SQL_CHAR, 10, 0},           {"v_lf", SQL_VARCHAR, 100, 0},     {"v5000", SQL_VARCHAR, 5000, 0},
    {"t40000", SQL_LONGVARCHAR, 0, 0}, {"b", SQL_LONGVARBINARY, 0, 0},    {"d", SQL_DATE, 10, 0},
    {"bt", SQL_BIT, 1, 0},            {"dc", SQL_DECIMAL, 10, 2},       {"ts", SQL_TIMESTAMP, 19, 0},
    {"v30", SQL_VARCHAR, 40, 0},      {"v31", SQL_VARCHAR, 40, 0},
};

inline void Run(GDBConn& conn, const std::string& sql) {
  GDBStmt stmt(conn);
  stmt.ExecDirect(GStr(sql.c_str()));
}

inline void CreateTable(GDBConn& conn, const Ddl& ddl) {
  Run(conn, "DROP TABLE IF EXISTS edge_row");
  Run(conn, std::string("CREATE TABLE edge_row (c CHAR(10), v_lf VARCHAR(100), v5000 VARCHAR(5000), t40000 TEXT, b ") +
                ddl.binary + ", d DATE, bt " + ddl.bit +
                ", dc DECIMAL(10,2), ts TIMESTAMP, v30 VARCHAR(40), v31 VARCHAR(40))");
  conn.Transact(GDBConn::kCommit);
}

// Inserts the row; returns the statement's SQL text with its "-- param" lines.
inline std::string Insert(GDBConn& conn) {
  const std::string v5000 = Long(5000);
  const std::string t40000 = Long(40000);
  const std::string bytes = Binary(300000);
  const std::string v30 = std::string(30, 'x');
  const std::string v31 = std::string(30, 'y') + "z";
  GDBStmt stmt(conn);
  stmt.Prepare(GStr("INSERT INTO edge_row (c, v_lf, v5000, t40000, b, d, bt, dc, ts, v30, v31) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  int number = 1;
  for (const Column& column : kColumns) {
    const DBColumnDescription description{GStr(column.name), column.sql_type, column.size, column.digits,
                                          SQL_NULLABLE};
    stmt.BindParameterAtExec(number++, column.sql_type == SQL_LONGVARBINARY ? SQL_C_BINARY : SQL_C_CHAR,
                             &description);
  }
  const struct {
    const void* data;
    SQLLEN length;
  } values[] = {
      {"abc", SQL_NTS},        {"line\n", SQL_NTS},   {v5000.c_str(), SQL_NTS},
      {t40000.c_str(), SQL_NTS}, {bytes.data(), static_cast<SQLLEN>(bytes.size())},
      {nullptr, SQL_NULL_DATA}, {"1", SQL_NTS},       {"12.50", SQL_NTS},
      {"2024-01-02 03:04:05", SQL_NTS}, {v30.c_str(), SQL_NTS}, {v31.c_str(), SQL_NTS},
  };
  SQLRETURN rc = stmt.Execute();
  size_t next = 0;
  while (rc == SQL_NEED_DATA) {
    rc = stmt.ParamData();
    if (rc == SQL_NEED_DATA) {
      EXPECT_LT(next, std::size(values));
      stmt.PutData(values[next].data, values[next].length);
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(values));
  conn.Transact(GDBConn::kCommit);
  return stmt.GetSQL().str();
}

inline void ExpectLines(const std::string& sql) {
  EXPECT_NE(sql.find("\n-- param 1 is 3 chars: 'abc'"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\n-- param 5 is 300000 bytes of binary data"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\n-- param 6 is NULL"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\n-- param 10 is 30 chars: '" + std::string(30, 'x') + "'\n"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\n-- param 11 is 31 chars: '" + std::string(30, 'y') + "'(+1 char not shown)\n"),
            std::string::npos)
      << sql;
  EXPECT_NE(sql.find("\n-- last param, executing statement"), std::string::npos) << sql;
}

// Reads the row back, each column by its type as the table declares it.
inline void ExpectReadBack(GDBConn& conn) {
  GDBStmt stmt(conn);
  stmt.ExecDirect(GStr("SELECT c, v_lf, v5000, t40000, b, d, bt, dc, ts, v30, v31 FROM edge_row"));
  ASSERT_EQ(stmt.Fetch(), 1);
  refptr<ZenItem> value[std::size(kColumns)];
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    value[i] = stmt.ReadData(static_cast<int>(i + 1), kColumns[i].sql_type, kColumns[i].digits);
  }
  EXPECT_STREQ(value[0]->GetString(), "abc");
  EXPECT_STREQ(value[1]->GetString(), "line") << "trailing white space goes";
  EXPECT_EQ(std::string(value[2]->GetString()), Long(5000));
  EXPECT_EQ(std::string(value[3]->GetString()), Long(40000));
  ASSERT_EQ(value[4]->GetType(), ZEN_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value[4]->GetBinaryData()),
                        static_cast<size_t>(value[4]->GetBinaryLength())),
            Binary(300000));
  ASSERT_EQ(value[5]->GetType(), ZEN_DATETIME) << "a NULL date is a date without value, not undef";
  EXPECT_FALSE(value[5]->GetDateTime()->HasDate());
  EXPECT_EQ(value[6]->GetType(), ZEN_NUMBER);
  EXPECT_STREQ(value[6]->GetString(), "1");
  EXPECT_EQ(value[7]->GetNumber(), 12.5);
  EXPECT_STREQ(value[7]->GetString(), "12.50") << "precision 2";
  ASSERT_EQ(value[8]->GetType(), ZEN_DATETIME);
  EXPECT_STREQ(value[8]->GetString(), "2024-01-02 03:04:05");
  EXPECT_EQ(std::string(value[9]->GetString()), std::string(30, 'x'));
  EXPECT_EQ(std::string(value[10]->GetString()), std::string(30, 'y') + "z");
  EXPECT_EQ(stmt.Fetch(), 0);
}

}  // namespace edge_row
