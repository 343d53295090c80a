// com::adsgetobject in a page against a real slapd with a small directory
// (tests/fakes/slapd_directory.ldif): entries read through their schema
// class's interface, written back with the instance's credentials, and the
// failures a page meets.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include "engine/foundation/registry/secret_scramble.h"
#include "tests/engine/funcs/request_stage.h"
#include "tests/fakes/refusing_port.h"
#include "tests/fakes/slapd_server.h"

namespace {

// Each test has a server of its own, so that what one writes no other reads.
class DirectoryFunctions : public RequestStage {
 protected:
  // The base class is set up first. A port of 0 means that slapd did not start; gtest skips the
  // test body after a fatal failure here, so no expression runs against a missing server.
  void SetUp() override {
    RequestStage::SetUp();
    ASSERT_NE(server_.port(), 0) << server_.Problem();
  }

  // com::adsgetobject of the object's path, with further arguments.
  std::string Open(const std::string& object, const std::string& more = "") const {
    // Builds the text of an expression and evaluates nothing. More is pasted behind the closing
    // quote of the path, so it has to bring its own comma, as in ", \"IADs\"".
    return "com::adsgetobject(\"LDAP://" + server_.Server() + "/" + object + "\"" + more + ")";
  }
  // The entry that most rows work on. Callers append a member call to this text, so a row opens
  // the entry afresh.
  std::string Alice(const std::string& more = "") const { return Open("cn=alice,ou=people,dc=example,dc=org", more); }

  // Each row in a request of its own: a value as stage::FlatOf shows it, or
  // "!" and an error as function_cases.h checks it.
  void RunRows(std::span<const std::pair<std::string, std::string>> rows) {
    for (const auto& [expression, expected] : rows) {
      SCOPED_TRACE(expression);
      const Served served = Get({expression});
      // Guards the index 0 below. In this void helper it ends the remaining rows but returns to
      // the test.
      ASSERT_EQ(served.outcomes.size(), 1u);
      // An empty expected text is fine here: index 0 of an empty std::string is a zero byte, so
      // the row is compared as a value.
      if (expected[0] == '!') {
        stage::CheckOutcome(served.outcomes[0], expected);
      } else {
        EXPECT_EQ(FlatOf(served, 0), expected);
      }
    }
  }

  // A plain member, because gtest builds a new fixture object for each test and the directory is
  // to start fresh with it.
  SlapdServer server_;
};

TEST_F(DirectoryFunctions, ReadsEntriesThroughTheirSchemaClass) {
  // No registry values, hence no credentials: these reads are anonymous.
  StartWithValues("");
  RefusingPort down;
  const std::string alice = Alice();
  const std::string by_name = Alice(", \"IADs\"");
  const std::string phones = alice + ".GetEx(\"telephoneNumber\")";
  const std::string missing = Open("cn=carol,ou=people,dc=example,dc=org");
  // The asterisk must be taken as part of a name. Treated as a wildcard it could match alice; the
  // row expects the same "no such object" code as for carol.
  const std::string injected = Open("cn=*,ou=people,dc=example,dc=org");
  const std::string unreachable =
      "com::adsgetobject(\"LDAP://127.0.0.1:" + std::to_string(down.port()) + "/dc=example,dc=org\")";
  // Strings built at run time, as the paths contain the server's port. The number in brackets is
  // the same result code read as a signed 32-bit value: 0x80072030 - 2^32 = -2147016656.
  const std::pair<std::string, std::string> rows[] = {
      {alice + ".Get(\"mail\")", "alice@example.org"},
      {"com::interfacename(" + alice + ")", "IADs"},
      {alice + ".Class", "inetOrgPerson"},
      {alice + ".Parent", "LDAP://" + server_.Server() + "/ou=people,dc=example,dc=org"},
      {phones, "[+1 555 0100, +1 555 0101]"},
      {alice + ".ADS_PROPERTY_APPEND", "3"},
      {by_name + ".Get(\"sn\")", "Liddell"},
      {Alice(", \"IADsUser\""), "!S009 name=ADSI::IADsUser"},
      // A class has no schema class of its own: its type information names it.
      {"com::interfacename(" + Open("schema/inetOrgPerson") + ")", "IADsClass"},
      {alice + ".Get(\"description\")",
       "!S012 method=Get; objid=IADs; resultcode=0x8000500D; "
       "description=The directory property cannot be found in the cache. (-2147463155)"},
      {missing, "!S017 winfunc=ADsGetObject; resultcode=0x80072030; "
                "description=There is no such object on the server. (-2147016656)"},
      {injected, "!S017 winfunc=ADsGetObject; resultcode=0x80072030"},
      {unreachable, "!S017 winfunc=ADsGetObject; resultcode=0x8007203A; "
                    "description=The server is not operational. (-2147016646)"},
      {"com::adsgetobject(\"WinNT://WORKGROUP/alice,user\")",
       "!S017 winfunc=ADsGetObject; resultcode=0x80004001; description=Not implemented (-2147467263)\n"
       "The ADSI provider \"WinNT:\" exists only on Windows. This system has the LDAP provider only (LDAP://)."},
  };
  RunRows(rows);
}

TEST_F(DirectoryFunctions, WritesWithTheInstanceCredentials) {
  const std::string credentials = std::string(kSlapdAdmin) + ":" + kSlapdAdminPassword;
  // The value has the form name:password and is stored scrambled, so a successful write also shows
  // that it was unscrambled.
  StartWithValues("\"directory authentication\"=\"" + ScrambleSecret(credentials.c_str(), nullptr).str() + "\"\n");
  // The four steps share one request because o lives in it. Put and PutEx change the object's
  // property cache; SetInfo is what sends the changes to the server.
  const Served written = Get({"o = " + Alice(), "o.Put(\"mail\", \"alice@new.example.org\")",
                              "o.PutEx(o.ADS_PROPERTY_APPEND, \"telephoneNumber\", [\"+1 555 0102\"])", "o.SetInfo()"});
  for (size_t i = 0; i < written.outcomes.size(); ++i) EXPECT_EQ(written.outcomes[i].error, nullptr) << i;
  // A second request opens the entry again, so the values come from the directory and not from the
  // cache of o.
  const Served read = Get({Alice() + ".Get(\"mail\")", Alice() + ".GetEx(\"telephoneNumber\")"});
  EXPECT_EQ(FlatOf(read, 0), "alice@new.example.org");
  // ADS_PROPERTY_APPEND keeps the two numbers that were there and adds the third.
  EXPECT_EQ(FlatOf(read, 1), "[+1 555 0100, +1 555 0101, +1 555 0102]");
}

TEST_F(DirectoryFunctions, WrongCredentialsAreRefusedWithoutShowingThePassword) {
  StartWithValues("\"directory authentication\"=\"" + std::string(kSlapdAdmin) + ":wrong\"\n");
  // Opening the entry is enough to meet the refusal; no property is read.
  const Served refused = Get({Alice()});
  stage::CheckOutcome(refused.outcomes.at(0), "!S017 winfunc=ADsGetObject; resultcode=0x8007052E; "
                                              "description=The user name or password is incorrect. (-2147023570)");
}

TEST_F(DirectoryFunctions, AnonymousWritesAreRefused) {
  StartWithValues("");
  // The request goes on after the failed SetInfo, so its last expression can open the entry again
  // and show the old address.
  const Served refused = Get({"o = " + Alice(), "o.Put(\"mail\", \"mallory@example.org\")", "o.SetInfo()",
                              Alice() + ".Get(\"mail\")"});
  // Index 2 is SetInfo, the step that reaches the server.
  EXPECT_EQ(Describe(refused, 2), "!S012");
  EXPECT_EQ(FlatOf(refused, 3), "alice@example.org");
}

}  // namespace
