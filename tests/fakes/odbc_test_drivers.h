// The Debian ODBC drivers for tests, through a private configuration.
//
// UseTestOdbcDrivers() writes an odbcinst.ini naming the drivers by their
// full paths ("SQLite3" and "PostgreSQL") into a directory of its own and
// points unixODBC at it (ODBCSYSINI, and ODBCINI at an empty file), so tests
// depend on nothing configured on the machine. Call it before the first ODBC
// call of the process; later calls do nothing.
#pragma once

#include <string>

void UseTestOdbcDrivers();

// As a member declared before the first ODBC object: the driver manager reads
// its configuration path when the first environment is made.
struct TestOdbcDrivers {
  TestOdbcDrivers() { UseTestOdbcDrivers(); }
};

// Adds the data source `name` to the private odbc.ini; `attributes` are its
// "key=value" lines ("Driver=SQLite3\nDatabase=/tmp/x.db\n").
void AddTestDataSource(const std::string& name, const std::string& attributes);

// Writes an odbcinst.ini naming the drivers and an odbc.ini holding
// `data_sources` (its sections) into `dir`, readable to all: for programs
// the test starts (as another account, too) with ODBCSYSINI=<dir> and
// ODBCINI=<dir>/odbc.ini.
void WriteOdbcConfiguration(const std::string& dir, const std::string& data_sources);

// "Driver=SQLite3;Database=<path>;..." for a database file of a test.
std::string SqliteConnectionString(const std::string& database_path);
