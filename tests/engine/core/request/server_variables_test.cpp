// Server variables and the request facts taken from them at construction.
#include <gtest/gtest.h>

#include <string>

#include "engine/values/model/zen_hash.h"

#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

// Builds requests on hosts with chosen variables and checks the facts derived from them, such as
// path, protocol version, client and URL. Some facts also depend on application parameters, so
// those tests start the application with the parameters before they build the request. Others
// follow a request over its life: parameters kept until the identity changes, a clock that stops
// at Completed, and variables that cannot be read afterwards.
class ServerVariablesTest : public RequestTest {};

TEST_F(ServerVariablesTest, ThePathInfoIsNormalised) {
  StartWith();
  // Backslashes become slashes first, then runs of slashes shrink to one, so "////x///" gives
  // "/x/". A slash at the end stays, and an empty path stays empty instead of turning into "/".
  const std::pair<const char*, const char*> cases[] = {
      {"\\a\\\\b//c", "/a/b/c"}, {"/a/b", "/a/b"}, {"//", "/"}, {"////x///", "/x/"}, {"a\\", "a/"}, {"", ""},
  };
  for (const auto& [raw, normalised] : cases) {
    EcbTestHost host("GET", raw);
    refptr<GHttpRequest> request = NewRequest(host);
    EXPECT_EQ(request->GetPathInfo(), normalised) << raw;
    EXPECT_EQ(request->GetUrlPath(), normalised) << raw;
    request->Completed();
  }
}

TEST_F(ServerVariablesTest, ALongVariableIsReadAgainAtTheSizeTheHostAsks) {
  StartWith();
  EcbTestHost host;
  const std::string value(3000, 'v');
  host.SetHeaders("X-Long: " + value + "\r\nAccept: */*\r\n");
  refptr<GHttpRequest> request = NewRequest(host);
  request->ReadHeaders();
  GStr read;
  ASSERT_TRUE(request->GetHeader("x-long", read));
  EXPECT_EQ(read.str(), value);
  // The first try uses 512 bytes. The second asks for the exact size: 3000 for the value, 10 for
  // "X-Long: " and its line end, 13 for the Accept line with its line end, and 1 for the
  // terminating zero, 3024 in all.
  EXPECT_EQ(host.VariableCalls("ALL_RAW"), (std::vector<DWORD>{512, 3000 + 10 + 13 + 1}));
  EXPECT_FALSE(request->GetServerVariable("NOT_THERE", read));
  request->Completed();
  EXPECT_FALSE(request->GetServerVariable("ALL_RAW", read)) << "no host once the request ended";
}

TEST_F(ServerVariablesTest, TheHttpVersionComesFromTheProtocol) {
  StartWith();
  // The version is major * 1000 + minor, so "HTTP/1.1" gives 1001. A protocol without a readable
  // version, or none at all, counts as 1.0.
  const std::pair<const char*, int32_t> cases[] = {
      {"HTTP/1.1", 1001}, {"HTTP/1.0", 1000}, {"HTTP/2.0", 2000}, {"SPDY", 1000}, {nullptr, 1000}};
  for (const auto& [protocol, version] : cases) {
    EcbTestHost host;
    if (protocol) host.SetVariable("SERVER_PROTOCOL", protocol);
    refptr<GHttpRequest> request = NewRequest(host);
    EXPECT_EQ(request->GetHttpVersion(), version) << (protocol ? protocol : "(none)");
    request->Completed();
  }
}

TEST_F(ServerVariablesTest, TheAbuseLimitIsReadAsCountPerPeriod) {
  struct Case {
    const char* setting;
    int32_t count;
    int32_t period;
  };
  // Count and period fall back separately, to 5 and 60: "3" keeps the default period, and "x" is
  // no number and takes both defaults. A period of 0 is raised to 1.
  const Case cases[] = {{nullptr, 5, 60}, {"10/30", 10, 30}, {"7/0", 7, 1}, {"3", 3, 60}, {"x", 5, 60}};
  for (const Case& c : cases) {
    std::map<std::string, std::string> params;
    if (c.setting) params["server_abuse_limit"] = c.setting;
    StartWith(params);
    EcbTestHost host;
    refptr<GHttpRequest> request = NewRequest(host);
    EXPECT_EQ(request->GetAbuseCount(), c.count) << (c.setting ? c.setting : "(none)");
    EXPECT_EQ(request->GetAbusePeriod(), c.period) << (c.setting ? c.setting : "(none)");
    request->Completed();
  }
}

// A request keeps the parameters it read (the catalogue's values are not
// stale here) until its identity changes: parameters may be kept per identity.
TEST_F(ServerVariablesTest, AParameterIsReadOncePerRequestAndIdentity) {
  // A name nothing else reads, so that the application's own threads do not
  // count.
  const char* name = "server_variables_test_param";
  GGlobal& global = StartWith({{name, "one"}});
  FakeParam& params = dynamic_cast<FakeParam&>(*global.GetParams());
  params.stamp = 2;
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  EXPECT_EQ(request->GetParam(name), "one");
  // The catalogue changes behind the request's back, yet the request still answers "one", and the
  // read count stays at 1.
  params.values[name] = "two";
  EXPECT_EQ(request->GetParam(name), "one");
  EXPECT_EQ(params.ValueReadsOf(name), 1);
  // A new identity makes the kept value invalid, so the next call goes to the catalogue a second
  // time and finds "two".
  request->SetIdentity(new FakeIdentityNode(12, "ann", "user"));
  EXPECT_EQ(request->GetParam(name), "two");
  EXPECT_EQ(params.ValueReadsOf(name), 2);
  request->Completed();
}

TEST_F(ServerVariablesTest, TheScriptNameIsTheParameterOrTheUrlAndMakesTheUrl) {
  StartWith();
  EcbTestHost host("GET", "/x", "a=1");
  host.SetVariable("URL", "/app");
  refptr<GHttpRequest> request = NewRequest(host);
  EXPECT_EQ(request->GetScriptName(), "/app");
  // The URL is the script name followed by the path info; passing true appends the query after a
  // '?'.
  EXPECT_EQ(request->GetURL(false), "/app/x");
  EXPECT_EQ(request->GetURL(true), "/app/x?a=1");
  request->Completed();

  // The request_script parameter takes precedence over the host's URL variable, so "/app" does not
  // appear in the result.
  StartWith({{"request_script", "/s"}});
  EcbTestHost other("GET", "/y");
  other.SetVariable("URL", "/app");
  refptr<GHttpRequest> scripted = NewRequest(other);
  EXPECT_EQ(scripted->GetURL(true), "/s/y") << "no '?' without a query";
  scripted->Completed();
}

TEST_F(ServerVariablesTest, TheClientIsTheAddressOrItsNameWhenLookupsAreOn) {
  struct Case {
    const char* lookups;
    const char* address;
    const char* client;
  };
  // "true" is no number, so it does not switch look-ups on.
  const Case cases[] = {{nullptr, "127.0.0.1", "127.0.0.1"},
                        {"1", "127.0.0.1", "localhost"},
                        {"true", "127.0.0.1", "127.0.0.1"},
                        {"1", nullptr, "(unknown)"}};
  // With look-ups on but no address from the host there is nothing to look up, and the client is
  // "(unknown)" as it is with look-ups off.
  for (const Case& c : cases) {
    std::map<std::string, std::string> params;
    if (c.lookups) params["enable_hostname_lookups"] = c.lookups;
    StartWith(params);
    EcbTestHost host;
    if (c.address) host.SetVariable("REMOTE_ADDR", c.address);
    refptr<GHttpRequest> request = NewRequest(host);
    EXPECT_EQ(request->GetClientAddress(), c.client) << (c.lookups ? c.lookups : "-") << " " << c.client;
    request->Completed();
  }
}

TEST_F(ServerVariablesTest, ConstructionNumbersTheRequestAndTellsTheHostWhatItNeeds) {
  StartWith();
  // A host of one request at a time passes no handle (and here no callbacks).
  EXTENSION_CONTROL_BLOCK bare{};
  // The block is otherwise zero, so its ConnID is null, which is how the request recognises a host
  // without handles of its own. It must live until the request is completed.
  bare.cbSize = sizeof bare;
  bare.lpszMethod = const_cast<char*>("GET");
  bare.lpszPathInfo = const_cast<char*>("/a");
  EcbTestHost old_host;
  EcbTestHost new_host;
  new_host.SetVersion(7);
  refptr<GHttpRequest> first = new GHttpRequest(&bare, global_->GetThread(true));
  refptr<GHttpRequest> second = NewRequest(old_host);
  refptr<GHttpRequest> third = NewRequest(new_host);
  EXPECT_EQ(bare.ConnID, first.get()) << "a host of one request gets the request's own address";
  EXPECT_EQ(first->GetClientAddress(), "(unknown)");
  EXPECT_EQ(new_host.ecb()->ConnID, &new_host) << "a host's own handle stays";
  // Numbers are given at construction and in its order, so the three follow one another although
  // their hosts differ.
  EXPECT_EQ(second->GetRequestNumber(), first->GetRequestNumber() + 1);
  EXPECT_EQ(third->GetRequestNumber(), first->GetRequestNumber() + 2);
  EXPECT_FALSE(old_host.FlushFlagSet()) << "hosts before version 7 do not know the flag";
  EXPECT_TRUE(new_host.FlushFlagSet());
  first->Completed();
  second->Completed();
  third->Completed();
}

TEST_F(ServerVariablesTest, TheElapsedTimeStopsWhenTheRequestEnds) {
  StartWith();
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  // Time moves only when the test advances the clock, which makes an exact comparison possible.
  // The 1000 ms after Completed must not be added to the 250.
  clock_.AdvanceMs(250);
  EXPECT_DOUBLE_EQ(request->GetElapsedMs(), 250);
  request->Completed();
  clock_.AdvanceMs(1000);
  EXPECT_DOUBLE_EQ(request->GetElapsedMs(), 250);
}

TEST_F(ServerVariablesTest, TheStatisticsNameTheRequest) {
  StartWith();
  EcbTestHost host("GET", "/x", "a=1");
  host.SetVariable("URL", "/app");
  host.SetVariable("REMOTE_ADDR", "192.0.2.7");
  refptr<GHttpRequest> request = NewRequest(host);
  clock_.AdvanceMs(12);
  const refptr<ZenItem> stats = request->GetStats();
  // Gives null for an absent key, so that the assertion below can name the key instead of the test
  // crashing on a null node.
  auto entry = [&stats](const char* key) -> refptr<ZenItem> {
    refptr<GVarNode> node = stats->GetHash()->Get(key);
    return node ? node->GetItem() : nullptr;
  };
  // The values are compared as texts: 12 ms appear with two decimals as "12.00", and the status is
  // "0" because nothing has been answered yet.
  const std::pair<const char*, const char*> texts[] = {{"url", "/app/x?a=1"},
                                                       {"path", "/x"},
                                                       {"method", "GET"},
                                                       {"remote_host", "192.0.2.7"},
                                                       {"elapsed_time", "12.00"},
                                                       {"httpstatus", "0"},
                                                       {"ignore_client_disconnect", "false"}};
  for (const auto& [key, value] : texts) {
    const refptr<ZenItem> item = entry(key);
    ASSERT_NE(item, nullptr) << key;
    EXPECT_STREQ(item->GetString(), value) << key;
  }
  EXPECT_EQ(entry("global_id")->GetString(), GStr::Format("%d", request->GetRequestNumber()));
  // The entry exists even without a session, but its type is undefined.
  EXPECT_EQ(entry("session_id")->GetType(), ZEN_UNDEF);
  request->Completed();
}

TEST_F(ServerVariablesTest, ScratchTextsStayValidWhileTheRequestLives) {
  StartWith();
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  const char* first = request->ScratchPrintf("--start=%d", -7200);
  // A thousand more texts make the scratch storage grow. If growing moved the earlier texts, the
  // pointer taken before the loop would no longer be valid.
  for (int i = 0; i < 1000; ++i) request->ScratchPrintf("filler %d", i);
  EXPECT_STREQ(first, "--start=-7200");
  request->Completed();
}

TEST_F(ServerVariablesTest, RequestsRunThroughTheThreadsOfTheApplication) {
  GGlobal& global = StartWith();
  EcbTestHost host("GET", "/a");
  host.SetHeaders("Cookie: a=1\r\n");
  // ProcessRequest takes the request through to its end, so no Completed call is needed here and
  // the running count is back at 0.
  EXPECT_EQ(global.ProcessRequest(host.ecb()), HSE_STATUS_SUCCESS_AND_KEEP_CONN);
  EXPECT_EQ(host.VariableCalls("ALL_RAW").size(), 1u) << "the headers were read";
  EXPECT_EQ(Background().GetRequestLog().GetRunningRequests(), 0);
  // The thread's own request has no control block behind it. It is a GHttpRequest too, but its
  // number is 0 and does not come from the sequence.
  refptr<ThreadRequest> without_block = global.GetThread(true)->GetReq();
  ASSERT_NE(dynamic_cast<GHttpRequest*>(without_block.get()), nullptr);
  EXPECT_EQ(without_block->GetRequestNumber(), 0);
}

}  // namespace
