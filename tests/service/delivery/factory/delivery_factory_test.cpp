/*
 * Checks which delivery class MakeDelivery picks for a section's url, and the message it throws
 * for a scheme that none of them serves. Config turns a url into a section, and both tests pass
 * that section on: one looks at the dynamic type of the result, the other at the GStr it catches.
 * Deliver is not called here, so the hosts in the urls need not exist.
 */
#include "service/delivery/factory/delivery_factory.h"

#include <gtest/gtest.h>

#include "service/delivery/ftp/ftp_delivery.h"
#include "service/delivery/http/http_delivery.h"
#include "service/delivery/internal/internal_delivery.h"
#include "service/delivery/null/null_delivery.h"
#include "service/delivery/udp/udp_delivery.h"
#include "tests/fakes/fake_section_values.h"

namespace {

GSectionConfig Config(const char* url) {
  GSectionConfig config("key", "s1");
  config.Read(FakeSectionValues{{"directory", "/in"}, {"url", url}});
  return config;
}

TEST(DeliveryFactory, MakesTheKindTheUrlNames) {
  EXPECT_NE(dynamic_cast<GNullDelivery*>(MakeDelivery(Config("null")).get()), nullptr);
  // the scheme is matched in any case
  for (const char* url : {"ftp://h/in/", "FTP://h/in/", "fTp://u:p@h:2121/"}) {
    EXPECT_NE(dynamic_cast<GFtpDelivery*>(MakeDelivery(Config(url)).get()), nullptr) << url;
  }
  for (const char* url : {"http://h/p", "HTTPS://h:8443/p?x=1", "https://u:p@h/"}) {
    EXPECT_NE(dynamic_cast<GHttpDelivery*>(MakeDelivery(Config(url)).get()), nullptr) << url;
  }
  for (const char* url : {"udp://listener", "UDP://listener"}) {
    EXPECT_NE(dynamic_cast<GUdpDelivery*>(MakeDelivery(Config(url)).get()), nullptr) << url;
  }
  for (const char* url : {"internal://App/in.zml", "Internal://app/in.zml?x=1"}) {
    EXPECT_NE(dynamic_cast<GInternalDelivery*>(MakeDelivery(Config(url)).get()), nullptr) << url;
  }
}

TEST(DeliveryFactory, RefusesASchemeNoKindServes) {
  // The message repeats the scheme as written, SMTP in capitals, but masks the password:
  // "ann:secret" is shown as "ann:***".
  const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"gopher://h/x", "Error in URL 'gopher://h/x': scheme 'gopher' not supported"},
      {"SMTP://ann:secret@h/", "Error in URL 'SMTP://ann:***@h/': scheme 'SMTP' not supported"},
      {"file://h/tmp", "Error in URL 'file://h/tmp': scheme 'file' not supported"},
  };
  for (const auto& c : cases) {
    // Built outside the try, so that a GStr thrown while the section is read cannot pass for
    // MakeDelivery's refusal.
    const GSectionConfig config = Config(c.url);
    try {
      MakeDelivery(config);
      // Reached when nothing was thrown; without this line an accepted scheme would go unnoticed.
      ADD_FAILURE() << c.url << " accepted";
    } catch (const GStr& message) {
      EXPECT_EQ(message, c.message);
    }
  }
}

}  // namespace
