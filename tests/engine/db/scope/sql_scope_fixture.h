// SQL result scopes on an engine thread, over a real database: the rows a
// scope delivers, read back as text.
#pragma once

// First: the thread fixture orders the engine's and the ODBC headers.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <memory>
#include <string>

#include "engine/db/scope/gsql_scope.h"
#include "engine/values/model/zen_item.h"

class SqlScopeTest : public LayerThreadTest {
 protected:
  // A scope on the test's context, in a transaction of its own.
  static refptr<GSQLScope> NewScope() {
    return new GSQLScope("rows", nullptr, false, false, nullptr, false, GStr(), nullptr, 0, -1);
  }

  // A variable of `scope` as text: "undef", a number as %g, else its text.
  static std::string Read(GSQLScope& scope, const char* name) {
    refptr<ZenItem> value = scope.GetVariable(name, 0);
    if (!value || value->GetType() == ZEN_UNDEF) return "undef";
    if (value->GetType() == ZEN_NUMBER) return GStr::Format("%g", value->GetNumber()).str();
    return value->GetString();
  }

  // The values of `columns` (comma-separated names) of every row the loop
  // delivers, one "a b" group per row, "|" between rows.
  static std::string Rows(GSQLScope& scope, const std::string& first, const std::string& second) {
    std::string text;
    for (bool more = scope.First(); more; more = scope.Next()) {
      if (!text.empty()) text += "|";
      text += Read(scope, first.c_str()) + " " + Read(scope, second.c_str());
    }
    return text;
  }
};
