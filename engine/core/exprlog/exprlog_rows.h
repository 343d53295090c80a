// Where the expression log's entries are written: the database layer, above
// the core, installs the writer at start-up. It writes the chain from
// `first` on in order as rows of the table "exprlog" on the default
// database context and commits; `taken` counts the entries it has begun
// (including one that failed). A database failure raises the engine's
// error (GFatalExc*).
#pragma once

struct ExprlogNode;

using ExprlogRowWriter = void (*)(const ExprlogNode& first, int& taken);

// The installed writer, or null.
ExprlogRowWriter CurrentExprlogRowWriter();
// Installs `writer` (null: none).
void InstallExprlogRowWriter(ExprlogRowWriter writer);
