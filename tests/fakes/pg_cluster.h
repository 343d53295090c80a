// The PostgreSQL server of the tests whose file name ends in "_pg_test.cpp".
//
// Under ctest one cluster serves them all: a fixture test starts it with
// tests/fakes/pg_cluster.sh before them and stops it after them, and
// KESTRO_PG_CLUSTER names its state directory. A test program run by hand
// starts its own cluster at the first call and stops it when it ends.
#pragma once

#include <string>

// The cluster's port on 127.0.0.1; 0 when no cluster could be had (the
// reason is in PgClusterProblem()).
int PgClusterPort();
const std::string& PgClusterProblem();

// "Driver=PostgreSQL;Server=127.0.0.1;Port=<port>;Database=postgres;Uid=postgres;..."
// followed by `extra` ("Pwd=x;").
std::string PgConnectionString(int port, const std::string& extra = std::string());
