#include "engine/httpd/mapping/application_extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the tests, so a test that compares it clears it first.
std::vector<std::string> events;

// Stands for the engine's application object.
class RecordingApplication {
 public:
  RecordingApplication(bool hosted, const char* name) : name_(name) {
    events.push_back(std::string(hosted ? "made hosted " : "made ") + name_);
  }
  ~RecordingApplication() { events.push_back("destroyed " + name_); }
  // The name "broken" selects the failing start; other names succeed.
  bool Init() { return name_ != "broken"; }
  std::string GetStartFailure() { return "Settings key \xE5 missing"; }  // 1252
  DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) {
    ecb->dwHttpStatusCode = 204;
    return HSE_STATUS_SUCCESS;
  }

 private:
  std::string name_;
};

TEST(ApplicationExtension, MakesStartsServesAndShutsDownTheApplication) {
  events.clear();
  ApplicationExtension<RecordingApplication> extension;
  EXPECT_EQ(extension.Start("t"), "");
  EXTENSION_CONTROL_BLOCK ecb{};
  EXPECT_EQ(extension.ProcessRequest(&ecb), HSE_STATUS_SUCCESS);
  EXPECT_EQ(ecb.dwHttpStatusCode, 204u);
  extension.Stop();
  // Equality of the whole list also shows that Stop destroyed the application, and did so once,
  // while the extension itself still exists.
  EXPECT_EQ(events, (std::vector<std::string>{"made hosted t", "destroyed t"}));
}

TEST(ApplicationExtension, HandsTheInstanceNameOverIn1252) {
  events.clear();
  ApplicationExtension<RecordingApplication> extension;
  EXPECT_EQ(extension.Start("r\xC3\xA4k"), "");
  extension.Stop();
  EXPECT_EQ(events, (std::vector<std::string>{"made hosted r\xE4k", "destroyed r\xE4k"}));
}

TEST(ApplicationExtension, GivesTheHaltTextInUtf8WhenTheStartFails) {
  ApplicationExtension<RecordingApplication> extension;
  // The single byte E5 from GetStartFailure comes back as the two bytes C3 A5.
  EXPECT_EQ(extension.Start("broken"), "Settings key \xC3\xA5 missing");
  extension.Stop();
}

}  // namespace
