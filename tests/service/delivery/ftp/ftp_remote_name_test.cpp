/*
 * Checks how the path of an FTP URL and a file's name make the name used on the server, and how
 * the directory part of such a name is found. The first test takes its paths from crack_url, so it
 * also covers whether that function keeps the leading "/".
 */
#include "service/delivery/ftp/ftp_remote_name.h"

#include <gtest/gtest.h>

#include "service/config/crack_url.h"

namespace {

struct RemoteNameCase {
  const char* url;
  const char* name;  // the file's relative name, or the temporary name
  const char* remote;
};

TEST(FtpRemoteNameTest, TheUrlPathNamesTheFileOrItsDirectory) {
  // A path that ends in "/" is a directory and gets the name added. "in/fixed.dat" does not, so it
  // is the whole remote name and "a.txt" is dropped.
  const RemoteNameCase cases[] = {
      {"ftp://h/", "a.txt", "a.txt"},
      {"ftp://h", "a.txt", "a.txt"},
      {"ftp://h:2121/in/", "a.txt", "in/a.txt"},
      {"ftp://u:p@h/in/", "sub/deep/a.txt", "in/sub/deep/a.txt"},
      {"ftp://h/in/fixed.dat", "a.txt", "in/fixed.dat"},
      {"ftp://h/in/?x=1", "a.txt", "in/a.txt"},
      {"ftp://h/in/", "upload_120000.tmp", "in/upload_120000.tmp"},
      // A scheme written otherwise than "ftp" keeps the leading "/": from the server's root.
      {"FTP://h/in/", "a.txt", "/in/a.txt"},
      {"Ftp://h/", "a.txt", "/a.txt"},
      {"FTP://h", "a.txt", "a.txt"},
  };
  for (const RemoteNameCase& c : cases) {
    GUrlParts parts;
    GStr authentication;
    ASSERT_TRUE(crack_url(c.url, parts, authentication)) << c.url;
    EXPECT_EQ(FtpRemoteName(parts.path, c.name), c.remote) << c.url << " " << c.name;
  }
}

TEST(FtpRemoteNameTest, TheDirectoryOfARemoteName) {
  // A file directly in the root, "/a.txt", gives the same empty directory as a bare name.
  const std::pair<const char*, const char*> cases[] = {
      {"in/sub/a.txt", "in/sub"}, {"a.txt", ""}, {"/a.txt", ""}, {"/in/a.txt", "/in"}, {"", ""},
  };
  for (const auto& [remote, directory] : cases) EXPECT_EQ(FtpRemoteDirectory(remote), directory) << remote;
}

}  // namespace
