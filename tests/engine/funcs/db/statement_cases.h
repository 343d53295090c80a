// The statement and transaction functions' cases, run on SQLite and on
// PostgreSQL.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/core/thread/profile_entries.h"
#include "platform/time/clock.h"
#include "tests/engine/funcs/db/db_engine.h"
#include "tests/fakes/fake_clock.h"

// The system clock, except that each fine reading is a millisecond later
// than the one before: every measured interval is long enough to show.
class TickingClock final : public platform::Clock {
 public:
  int64_t NowMicros() const override { return platform::SystemClock().NowMicros(); }
  uint64_t MonotonicMs() const override { return platform::SystemClock().MonotonicMs(); }
  int64_t MonotonicNanos() const override { return 1000000 * ++ticks_; }

 private:
  mutable std::atomic<int64_t> ticks_{0};
};

class DbStatementCases : public DbEngine {
 protected:
  using Texts = std::vector<std::string>;

  void Rows() {
    const EngineCase cases[] = {
        {"db_execute(\"SELECT id FROM people ORDER BY id\")", "[record=[id=1], record2=[id=2], record3=[id=3]]"},
        {"db_execute(\"SELECT id FROM people ORDER BY id\", 2)", "[record=[id=1], record2=[id=2]]"},
        {"db_execute(\"SELECT id FROM people ORDER BY id\", -1, 3)", "[record=[id=3]]"},
        {"db_execute(\"SELECT id FROM people ORDER BY id\", {\"maxrecords\" => 1, \"startrow\" => 2})",
         "[record=[id=2]]"},
        {"db_execute(\"SELECT id, name FROM people ORDER BY id\", {\"rowname\" => \"name\", \"maxrecords\" => 2})",
         "[ann=[id=1, name=Ann], bob=[id=2, name=Bob]]"},
        {"db_execute(\"SELECT id FROM people WHERE id > 5\")", "[]"},
        {"db_execute(\"SELECT id FROM people\", {\"nosuch\" => 1})", "!S048 func=db_execute; paramname=nosuch"},
        {"db_execute(\"SELECT nosuch FROM people\")", "!D019 func=db_execute"},
        {"db_queryrefs(\"UPDATE people SET name = 'x' WHERE id IN (SELECT a FROM pair)\")",
         "[reads=[pair=pair], writes=[people=people], alters=[]]"},
        {"db_colinfo()", "!S001 func=db_colinfo"},
    };
    RunCases(cases);
  }

  // Outside a transaction a change is rolled back unless committed, and the
  // page is told of the missing transaction (D029) either way; a change
  // inside the page's transaction, a change of no row and a query are not
  // reported.
  void Changes() {
    const struct {
      const char* expression;
      bool in_transaction;
      const char* result;
      std::vector<std::string> reported;
      const char* name_after;
    } cases[] = {
        {"db_execute(\"UPDATE people SET name = 'Lost' WHERE id = 1\")", false, "1", {"D029"}, "Ann"},
        {"db_execute(\"UPDATE people SET name = 'Nobody' WHERE id = 99\")", false, "0", {}, "Ann"},
        {"db_execute(\"SELECT name FROM people WHERE id = 1\")", false, "[record=[name=Ann]]", {}, "Ann"},
        {"db_execute(\"UPDATE people SET name = 'Kept' WHERE id = 1\", {\"commit\" => true})", false, "1", {"D029"},
         "Kept"},
        {"db_execute(\"UPDATE people SET name = 'Inside' WHERE id = 1\")", true, "1", {}, "Inside"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.expression);
      in_transaction_ = c.in_transaction;
      const Served served = Serve({c.expression});
      in_transaction_ = false;
      ASSERT_EQ(served.outcomes.size(), 1u) << served.status;
      EXPECT_EQ(stage::FlatOf(*served.outcomes[0].result), c.result);
      EXPECT_EQ(served.reported, c.reported);
      EXPECT_EQ(Result("db_execute(\"SELECT name FROM people WHERE id = 1\")"),
                std::string("[record=[name=") + c.name_after + "]]");
    }
    const std::string inserted = Result("db_execute(\"INSERT INTO nokey VALUES (7)\", {\"metadata\" => true})");
    EXPECT_EQ(inserted.rfind("[metadata=[columns=[], rows=1, duration=", 0), 0u) << inserted;
    EXPECT_EQ(inserted.substr(inserted.size() - 12), "], result=1]") << inserted;
  }

  // The connection fails (as a write to a client that has gone does) while
  // the first row is named: that row is the result, no further row is read.
  void ClientGone() {
    const std::string gone =
        Result("db_execute(\"SELECT id, name FROM people ORDER BY id\", "
               "{\"rowname\" => \"${record.name}${request_abort(request_stats().request_id)}\"})");
    EXPECT_EQ(gone, "[ann=[id=1, name=Ann]]");
  }

  // While a page part's profile entry is measured, each call counts beside
  // it, failing calls too.
  void Profile() {
    const GStr part(".zset line 4");
    std::string profile;
    before_expressions_ = [&](GThread&) { BeginProfileEntry(part); };
    after_expressions_ = [&](GThread& thread) {
      profile = thread.GetProfileText().str();
      EndProfileEntry(part);
    };
    TickingClock clock;
    ScopedClock use(clock);
    go_on_after_errors_ = true;
    EXPECT_EQ(Results({"db_execute(\"SELECT id FROM people WHERE id = 1\")",
                       "db_execute(\"SELECT nosuch FROM people\")"}),
              (Texts{"[record=[id=1]]", "!D019"}));
    before_expressions_ = nullptr;
    after_expressions_ = nullptr;
    EXPECT_NE(profile.find(".zset line 4 in db_execute()"), std::string::npos) << profile;
    const size_t row = profile.find(" in db_execute()");
    EXPECT_NE(profile.find("      2  ", row), std::string::npos) << "both calls counted: " << profile;
  }

  void Transactions() {
    EXPECT_EQ(Results({"db_errorcount()", "db_commit()", "db_rollback()", "db_transinfo()"}),
              (Texts{"-1", "false", "false", "[]"}));
    in_transaction_ = true;
    go_on_after_errors_ = true;
    const Texts inside = Results({"db_errorcount()", "db_transinfo()[0].dbcontext", "db_transinfo()[0].errcount",
                                  "db_execute(\"UPDATE people SET name = 'Gone' WHERE id = 2\")", "db_rollback()",
                                  "db_execute(\"SELECT name FROM people WHERE id = 2\")",
                                  "db_update_record(\"people\", {\"id\" => \"2x\"})", "db_errorcount()"});
    EXPECT_EQ(inside, (Texts{"0", "main", "0", "1", "true", "[record=[name=Bob]]", "!D007", "1"}));
    EXPECT_EQ(Result("db_execute(\"UPDATE people SET name = 'Done' WHERE id = 3\")") + "," +
                  Result("db_commit()"),
              "1,true");
    in_transaction_ = false;
    EXPECT_EQ(Result("db_execute(\"SELECT name FROM people WHERE id = 3\")"), "[record=[name=Done]]");
  }
};
