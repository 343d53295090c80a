// Running requests, the calling one or another by its id.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>

#include "tests/engine/funcs/request_stage.h"

namespace {

using RequestFunctions = RequestStage;

// Makes the request's number the variable "own" of the page.
void NoteOwnId(GHttpRequest& request) {
  // The number is known only once the request runs, so the expression text cannot contain it. As
  // the hook before the expressions, this runs after the page's scope was pushed, and the
  // expressions can then name the variable.
  ZenItem id(static_cast<double>(request.GetRequestNumber()), 0);
  request.SetVariable("own", &id, true);
}

TEST_F(RequestFunctions, RunningRequestCases) {
  // No running request has the id 999: the functions answer false or undef for it and raise no
  // error. Setters return the earlier value, so the second request_logtag gives "batch 7" and the
  // first request_ignore_client_disconnect gives false. After request_abort the text already
  // written still reaches the client, but further writes return false.
  const RequestCase cases[] = {
      {"", "", {}, "request_is_client_connected()", "bool true", nullptr, nullptr},
      {"", "", {}, "request_is_client_connected(999)", "bool false", nullptr, nullptr},
      {"", "", {}, "request_elapsed_time(999)", "undef", nullptr, nullptr},
      {"", "", {}, "request_stats(999)", "undef", nullptr, nullptr},
      // An unknown id changes nothing.
      {"", "", {"request_abort(999)", "request_abort_immediately(999)"}, "request_is_client_connected()", "bool true",
       nullptr, nullptr},
      {"", "", {}, "request_ignore_client_disconnect(true)", "bool false", nullptr, nullptr},
      {"", "", {"request_ignore_client_disconnect(true)"}, "request_ignore_client_disconnect()", "bool true", nullptr,
       nullptr},
      {"", "", {"request_logtag(\"batch 7\")"}, "request_logtag(\"next\")", "string batch 7", nullptr, nullptr},
      {"", "", {}, "request_logtag()", "string ", nullptr, nullptr},
      // The clock of the test stands still.
      {"", "", {}, "request_elapsed_time()", "number/2 0.00", nullptr, nullptr},
      // The errors collected are shown with the page: none here.
      {"", "", {"http_write(\"kept\")", "request_abort()"}, "http_write(\"lost\")", "bool false", "200 OK", "kept"},
      {"", "", {"request_abort_immediately()"}, "request_is_client_connected()", "bool false", "200 OK", nullptr},
  };
  RunCases(cases);
}

TEST_F(RequestFunctions, StatisticsNameTheRequestInTheirOrder) {
  const Served served = Get({"request_stats()"}, "q=1");
  // An undef or an error would not start with a bracket; the check stops the test before the
  // result is walked as a list.
  ASSERT_EQ(FlatOf(served, 0).substr(0, 1), "[");
  const ZenItem& stats = *served.outcomes[0].result;
  std::string names;
  // The names are joined in list order, so a member that is added, dropped or moved fails the
  // comparison.
  for (int i = 0; i < stats.GetListCount(); ++i) names += stats.GetListItem(i)->GetName().str() + " ";
  EXPECT_EQ(names,
            "url path method remote_host httpstatus errorlevel bufstate gzip request_id global_id bytes_generated "
            "bytes_output elapsed_time db_wait kernel_time user_time ignore_client_disconnect session_id userid "
            "username threadid ");
  EXPECT_EQ(std::string(stats.FindMember("method")->GetString()), "GET");
  EXPECT_EQ(std::string(stats.FindMember("remote_host")->GetString()), "192.0.2.7");
}

TEST_F(RequestFunctions, AbortingTheOwnIdStopsTheRequestAtItsNextCheck) {
  EcbTestHost host("GET", kPage);
  // Starts as true, so the final check also proves that the hook after the expressions ran and saw
  // the request inactive.
  bool active = true;
  // The abort does not cut the script short: the two later expressions are still evaluated, and
  // the request is still found by its id.
  const Served served = Serve(host, {"request_abort(own)", "request_is_client_connected()", "request_stats(own)"},
                              NoteOwnId, [&](GHttpRequest& request) { active = request.IsActive(); });
  EXPECT_EQ(FlatOf(served, 0), "undef");
  EXPECT_EQ(FlatOf(served, 1), "false");
  EXPECT_NE(FlatOf(served, 2), "undef");  // it still runs
  EXPECT_FALSE(active);
}

TEST_F(RequestFunctions, ARequestOnAnotherThreadAbortsTheFirstById) {
  // Must come before the thread starts. Serve starts the application when there is none yet, and
  // two threads doing so at once would race for it.
  StartActions();
  // The two latches fix the order: the first request notes its id, the second one aborts it, and
  // only then does the first evaluate its expression.
  std::latch noted(1);
  std::latch aborted(1);
  int32_t first_id = 0;
  bool first_active = true;
  Served first_served;
  EcbTestHost first("GET", kPage);
  std::thread runner([&] {
    first_served = Serve(
        first, {"request_is_client_connected()"},
        [&](GHttpRequest& request) {
          first_id = request.GetRequestNumber();
          // Counting down after the id is stored makes it visible to the main thread, which reads
          // it after its wait.
          noted.count_down();
          // Holds the first request inside its hook, still running, until the second has finished.
          aborted.wait();
        },
        [&](GHttpRequest& request) { first_active = request.IsActive(); });
  });
  noted.wait();
  const std::string id = std::to_string(first_id);
  EcbTestHost second("GET", kPage);
  const Served by_id = Serve(second, {"request_is_client_connected(" + id + ")", "request_abort(" + id + ")",
                                      "request_is_client_connected(" + id + ")", "request_is_client_connected()"});
  aborted.count_down();
  // Joining comes before the checks because the runner writes first_served and first_active.
  runner.join();
  EXPECT_EQ(FlatOf(by_id, 0), "true");
  EXPECT_EQ(FlatOf(by_id, 2), "false");
  // The second request asks about itself here: aborting another one has not touched it.
  EXPECT_EQ(FlatOf(by_id, 3), "true");
  EXPECT_EQ(FlatOf(first_served, 0), "false");
  EXPECT_FALSE(first_active);
}

TEST_F(RequestFunctions, AHostThatReportsTheClientGoneIsHeardEvenWhileDisconnectsAreIgnored) {
  EcbTestHost host("GET", kPage);
  // The host reports the client gone before the request starts. Ignoring disconnects does not turn
  // the answer of request_is_client_connected back to true.
  host.SetConnected(false);
  const Served served = Serve(host, {"request_ignore_client_disconnect(true)", "request_is_client_connected()"});
  EXPECT_EQ(FlatOf(served, 1), "false");
}

}  // namespace
