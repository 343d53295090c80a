/*
 * Checks how the machine's own node name is split into host and domain, with a temporary resolver
 * file to supply a domain when the node name has none.
 */
#include "platform/host_name.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "tests/platform/temp_dir.h"

namespace {

TEST(HostNameTest, HostIsTheNodeNameUpToItsFirstDot) {
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  const std::string node = names.nodename;
  TempDir dir;
  const std::string conf = dir.Write("resolv.conf", "nameserver 127.0.0.1\nsearch a.test\ndomain corp.example\n");
  const platform::HostName result = platform::GetSystemHostName(conf.c_str());
  const size_t dot = node.find('.');
  EXPECT_EQ(result.host, node.substr(0, dot));
  // A node name like "box.lan" gives "lan" and the file does not count; without a dot, the domain
  // line wins over the search line before it.
  EXPECT_EQ(result.domain, dot == std::string::npos ? "corp.example" : node.substr(dot + 1));
}

TEST(HostNameTest, NoDomainWithoutAResolverDomain) {
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  // A dotted node name brings its own domain, so the result could not be empty.
  if (std::string(names.nodename).find('.') != std::string::npos) GTEST_SKIP() << "node name is fully qualified";
  TempDir dir;
  const std::string conf = dir.Write("resolv.conf", "nameserver 127.0.0.1\n");
  EXPECT_EQ(platform::GetSystemHostName(conf.c_str()).domain, "");
  EXPECT_EQ(platform::GetSystemHostName((dir / "missing").c_str()).domain, "");
}

}  // namespace
