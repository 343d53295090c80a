// sms::send against a gateway of the test's own: a datagram socket bound at
// <temp>/parvel/outgoing, the mailslot directory pointed at <temp>. The
// errors the function reports (not raises) are caught by the request.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/funcs/library/function_library.h"
#include "platform/base/unique_fd.h"
#include "platform/net/mailslot.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

// A request that keeps the errors reported to it.
class ErrorListRequest : public DetachedRequest {
 public:
  // Keeps a reference to each error in the order reported, so a test can inspect code and
  // attributes after the call has returned.
  void AddError(const refptr<GErrMsg>& error) override { errors.push_back(error); }
  std::vector<refptr<GErrMsg>> errors;
};

// Gives each test a mailslot directory of its own and a stage whose thread reports to request_. No
// gateway exists until a test calls StartGateway, which is how the failure to open is tested.
class SmsFunction : public ::testing::Test {
 protected:
  SmsFunction() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kestro-sms-XXXXXX";
    // mkdtemp replaces the trailing X characters in place, hence the writable string and data().
    directory_ = mkdtemp(pattern.data());
    platform::SetMailslotDirectory(directory_);
    stage_.Thread().request = request_.get();
  }
  // The mailslot directory is a process-wide setting, so it goes back to the default here or later
  // tests would use a deleted path. The error_code overload keeps a failed removal from throwing
  // out of the destructor.
  ~SmsFunction() override {
    platform::SetMailslotDirectory("");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // Binds the gateway's socket.
  void StartGateway() {
    mkdir((directory_ + "/parvel").c_str(), 0700);
    gateway_.reset(socket(AF_UNIX, SOCK_DGRAM, 0));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string path = directory_ + "/parvel/outgoing";
    // Copies at most one byte less than the field holds, so the zero from the initialisation above
    // still ends the path.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(gateway_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  // The next datagram the gateway got, whole; "(none)" when there is none.
  std::string Received() {
    char buffer[512];
    // MSG_DONTWAIT makes an empty queue return -1 at once; a blocking recv would hang the tests
    // that expect nothing to be sent.
    const ssize_t length = recv(gateway_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    return length < 0 ? "(none)" : std::string(buffer, static_cast<size_t>(length));
  }
  std::string Run(const std::string& expression) { return stage::Brief(stage_.Eval(expression)); }

  std::string directory_;
  platform::UniqueFd gateway_;
  // Declared before stage_ and so destroyed after it: the stage's thread holds a plain pointer to
  // this request.
  refptr<ErrorListRequest> request_ = new ErrorListRequest();
  stage::FunctionStage stage_{FunctionFamilies()};
};

TEST_F(SmsFunction, RecordsReachTheGatewayWithTheirZeroByte) {
  StartGateway();
  struct Row {
    const char* call;
    // A std::string with an explicit length, since the record includes its final zero byte.
    // "12:+49170:15:hello" has 18 characters and is sent as 19 bytes.
    std::string record;
  };
  const Row rows[] = {
      {"sms::send(12, \"+49170\", \"hello\")", std::string("12:+49170:15:hello\0", 19)},
      {"sms::send(12.7, \"+49170\", \"hi\", 5)", std::string("12:+49170:5:hi\0", 15)},
      {"sms::send(-3, \"01701\", \"\", 0)", std::string("-3:01701:0:\0", 12)},
  };
  // The rows also show that 12.7 is sent as 12, that the last field defaults to 15, and that an
  // empty message is still delivered.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(Run(row.call), "number/0 1");
    EXPECT_EQ(Received(), row.record);
  }
  EXPECT_TRUE(request_->errors.empty());
}

// The recipient is a field of the colon-separated record: anything but a
// number could add fields or records of its own.
TEST_F(SmsFunction, ARecipientOtherThanPlusAndDigitsIsRefused) {
  StartGateway();
  const char* recipients[] = {
      "+4670000001:15:Buy pills at evil.example",
      "+4670000001\r\n2:+4670000002:15:x",
      "0170 1",
      "+49-170",
      "++49",
      "+",
      "",
  };
  // Put into the record unchecked, the first recipient would give "1:+4670000001:15:Buy pills...",
  // with its own text read as the message. At least one digit is needed too, so "+" and the empty
  // string are refused.
  for (const char* msid : recipients) {
    SCOPED_TRACE(msid);
    const stage::Outcome outcome = stage_.Eval("sms::send(1, \"" + std::string(msid) + "\", \"hello\")");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->GetCode().str(), "S057");
    EXPECT_EQ(stage::AttributeOf(*outcome.error, "msid"), msid);
    EXPECT_EQ(Received(), "(none)");
  }
  // The refusal is raised to the caller as the outcome's error; nothing may reach AddError as
  // well.
  EXPECT_TRUE(request_->errors.empty());
}

TEST_F(SmsFunction, LongMessagesAreCutWithAWarning) {
  StartGateway();
  // One character over the limit of 160: the call still returns 1, the gateway gets the first 160,
  // and the S035 warning names both lengths.
  const std::string message(161, 'm');
  EXPECT_EQ(Run("sms::send(1, \"+49\", \"" + message + "\")"), "number/0 1");
  EXPECT_EQ(Received(), "1:+49:15:" + std::string(160, 'm') + std::string(1, '\0'));
  ASSERT_EQ(request_->errors.size(), 1u);
  EXPECT_EQ(request_->errors[0]->GetCode().str(), "S035");
  EXPECT_EQ(stage::AttributeOf(*request_->errors[0], "length"), "161");
  EXPECT_EQ(stage::AttributeOf(*request_->errors[0], "maxlength"), "160");
}

// StartGateway is not called, so there is no socket to open. The script gets 0 and goes on, while
// the cause arrives through AddError.
TEST_F(SmsFunction, NoGatewayGivesZeroAndC010) {
  EXPECT_EQ(Run("sms::send(1, \"+49\", \"hello\")"), "number/0 0");
  ASSERT_EQ(request_->errors.size(), 1u);
  EXPECT_EQ(request_->errors[0]->GetCode().str(), "C010");
  EXPECT_EQ(request_->errors[0]->GetDebugInfo().str(),
            "Cannot open the mailslot<br>\nLast Error:The system cannot find the file specified.");
}

TEST_F(SmsFunction, FullGatewayQueueGivesZeroAndC010) {
  StartGateway();
  // Another writer fills the gateway's queue until it takes no more.
  platform::MailslotWriter filler;
  ASSERT_TRUE(filler.Open("\\\\.\\mailslot\\parvel\\outgoing"));
  const std::string record(200, 'f');
  // The write in the condition does the work, and the loop ends with the first one refused. The
  // cap of 100000 only keeps the test from running on if the queue never filled.
  for (int sent = 0; sent < 100000 && filler.Write(record.data(), record.size()); ++sent) {
  }
  EXPECT_EQ(Run("sms::send(1, \"+49\", \"hello\")"), "number/0 0");
  ASSERT_EQ(request_->errors.size(), 1u);
  EXPECT_EQ(request_->errors[0]->GetCode().str(), "C010");
  EXPECT_EQ(request_->errors[0]->GetDebugInfo().str(),
            "Cannot write to the mailslot<br>\nLast Error:The requested resource is in use.");
}

TEST_F(SmsFunction, RecordsOver255CharactersAreRefused) {
  StartGateway();
  const std::string msid(245, '9');  // "1:" + msid + ":15:hello" is 256
  EXPECT_EQ(Run("sms::send(1, \"" + msid + "\", \"hello\")"), "!W030");
  EXPECT_EQ(Received(), "(none)");
  // One digit fewer gives 2 + 244 + 9 = 255 characters, the longest record accepted; the zero byte
  // is not counted.
  const std::string fits(244, '9');
  EXPECT_EQ(Run("sms::send(1, \"" + fits + "\", \"hello\")"), "number/0 1");
}

// The prefix is matched without regard to case, and slash and backslash both separate names. A
// ".." or an empty name gives an empty path, as does a name that is no mailslot. Setting an empty
// directory restores the default, which also cleans up after this test.
TEST(MailslotNames, MapBelowTheMailslotDirectory) {
  platform::SetMailslotDirectory("/run/x");
  EXPECT_EQ(platform::MailslotPath("\\\\.\\mailslot\\parvel\\outgoing"), "/run/x/parvel/outgoing");
  EXPECT_EQ(platform::MailslotPath("\\\\.\\MailSlot\\a/b"), "/run/x/a/b");
  EXPECT_EQ(platform::MailslotPath("\\\\.\\mailslot\\..\\etc"), "");
  EXPECT_EQ(platform::MailslotPath("\\\\.\\mailslot\\a\\\\b"), "");
  EXPECT_EQ(platform::MailslotPath("\\\\.\\pipe\\a"), "");
  platform::SetMailslotDirectory("");
  EXPECT_EQ(platform::MailslotDirectory(), "/run/mailslot");
}

}  // namespace
