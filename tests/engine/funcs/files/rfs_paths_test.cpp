// Store paths: what the validator accepts and refuses, the quota, and that
// no path, link or race leads a store function outside the store.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/files/file_handlers.h"
#include "tests/engine/funcs/files/file_stage.h"

namespace {

using RfsPaths = FileStage;

TEST_F(RfsPaths, ValidatorAcceptsStorePathsAndRefusesTheRest) {
  WriteFile(root_ + "/b.txt", "root file");
  mkdir((root_ + "/a").c_str(), 0755);
  WriteFile(root_ + "/a/b.txt", "nested");
  const std::string missing = "!R005 path=" + root_ + "/a..b";
  const std::string etc = "!R005 path=" + root_ + "/etc";
  const FunctionCase rows[] = {
      // "/" and "\" alike; a leading separator is the root.
      {"", "rfs_read(\"a/b.txt\")", "binary nested"},
      {"", "rfs_read(\"a\\\\b.txt\")", "binary nested"},
      {"", "rfs_read(\"\\\\b.txt\")", "binary root file"},
      {"", "rfs_read(\"/b.txt\")", "binary root file"},
      {"", "rfs_read(\"\")", "!R001"},
      // Drive letters, shares, doubled separators.
      {"", "rfs_read(\"c:x\")", "!R003 path=c:x"},
      {"", "rfs_read(\"x:y\")", "!R003 path=x:y"},
      {"", "rfs_read(\"\\\\\\\\server\\\\share\\\\f\")", "!R003 path=//server/share/f"},
      {"", "rfs_read(\"a\\\\\\\\b\")", "!R003 path=a//b"},
      // Any ".." component, also alone or at the end.
      {"", "rfs_read(\"..\\\\x\")", "!R004 path=../x"},
      {"", "rfs_read(\"../x\")", "!R004 path=../x"},
      {"", "rfs_read(\"a\\\\..\\\\b\")", "!R004 path=a/../b"},
      {"", "rfs_read(\"..\")", "!R004 path=.."},
      {"", "rfs_readdir(\"a/..\")", "!R004 path=a/.."},
      {"", "rfs_write(\"a/..\", \"x\")", "!R004 path=a/.."},
      // Dots inside a name are no component.
      {"", "rfs_read(\"a..b\\\\c\")", missing.c_str()},
      // Control characters break listings and logs.
      {"", "rfs_write(\"a\\nb\", \"x\")", "!S034 path=a\nb"},
      {"", "rfs_write(\"tab\\there\", \"x\")", "!S034"},
      // An absolute path lies below the root.
      {"", "rfs_read(\"/etc/passwd\")", etc.c_str()},
      // The final component need not exist.
      {"", "rfs_write(\"a/new.txt\", \"n\")", "bool true"},
      {"", "rfs_stat(\"../x\")", "undef"},
  };
  RunRows(rows);
  EXPECT_EQ(ReadFile(root_ + "/a/new.txt"), "n");
}

TEST_F(RfsPaths, WithoutAStoreEveryPathIsRefused) {
  InstallRfsStoreProvider([] { return std::make_shared<RfsStore>(GStr(), RfsStore::kNoLimit); });
  const FunctionCase rows[] = {
      {"", "rfs_read(\"x\")", "!R002"},
      {"", "rfs_read(\"\")", "!R001"},
      {"", "rfs_write(\"x\", \"y\")", "!R002"},
      {"", "rfs_stat(\"x\")", "undef"},
  };
  RunRows(rows);
}

// Quota 100: the tree is measured, the old contents of a rewritten file are
// freed, an append counts whole.
TEST_F(RfsPaths, QuotaCountsRewritesAndAppends) {
  UseQuota(100);
  const std::string sixty(60, 'x');
  EXPECT_EQ(Run("rfs_write(\"f.txt\", \"" + sixty + "\")"), "bool true");
  EXPECT_EQ(Store().Used(), 60u);
  EXPECT_EQ(Run("rfs_write(\"f.txt\", \"" + sixty + "\")"), "bool true");
  EXPECT_EQ(Store().Used(), 60u);
  const stage::Outcome full = Eval("rfs_append(\"f.txt\", \"" + sixty + "\")");
  stage::CheckOutcome(full, "!R006 used=120; quota=100");
  EXPECT_EQ(ReadFile(root_ + "/f.txt"), sixty);
  EXPECT_EQ(Run("rfs_delete(\"f.txt\")"), "bool true");
  EXPECT_EQ(Store().Used(), 0u);
}

TEST_F(RfsPaths, QuotaMeasuresWhatIsAlreadyThere) {
  WriteFile(root_ + "/old.bin", std::string(90, 'o'));
  UseQuota(100);
  stage::CheckOutcome(Eval("rfs_write(\"new.bin\", \"" + std::string(20, 'n') + "\")"), "!R006 used=110; quota=100");
  EXPECT_FALSE(Exists(root_ + "/new.bin"));
  EXPECT_EQ(Run("rfs_write(\"new.bin\", \"" + std::string(10, 'n') + "\")"), "bool true");
}

TEST_F(RfsPaths, ReadOnlyStoreRefusesChangesButDeletes) {
  WriteFile(root_ + "/f.txt", "data");
  mkdir((root_ + "/d").c_str(), 0755);
  UseQuota(RfsStore::kReadOnly);
  const FunctionCase rows[] = {
      {"", "rfs_write(\"g.txt\", \"x\")", "!R010"},
      {"", "rfs_append(\"f.txt\", \"x\")", "!R010"},
      {"", "rfs_touch(\"g.txt\")", "!R010"},
      {"", "rfs_mkdir(\"e\")", "!R010"},
      {"", "rfs_rmdir(\"d\")", "!R010"},
      {"", "rfs_zip(\"a.zip\", [[file => \"f.txt\"]])", "!R010"},
      {"", "rfs_read(\"f.txt\")", "binary data"},
      {"", "rfs_delete(\"f.txt\")", "bool true"},
  };
  RunRows(rows);
  EXPECT_EQ(Listing(root_), "d");
}

// Links inside the store to a directory and a file outside: every function
// refuses them, and nothing outside is read or changed.
TEST_F(RfsPaths, LinksToTheOutsideAreNeverFollowed) {
  WriteFile(outside_ + "/secret", "SECRET");
  ASSERT_EQ(symlink(outside_.c_str(), (root_ + "/out").c_str()), 0);
  ASSERT_EQ(symlink((outside_ + "/secret").c_str(), (root_ + "/pw").c_str()), 0);
  WriteFile(root_ + "/in.txt", "inside");
  const FunctionCase rows[] = {
      {"", "rfs_read(\"out/secret\")", "!R005"},
      {"", "rfs_read(\"pw\")", "!R007 file=pw"},
      {"", "rfs_md5_hash(\"pw\")", "!R007"},
      {"", "rfs_sha256_hash(\"out/secret\")", "!R005"},
      {"", "rfs_write(\"out/new\", \"x\")", "!R005"},
      {"", "rfs_write(\"pw\", \"x\")", "!R007"},
      {"", "rfs_append(\"pw\", \"x\")", "!R007"},
      {"", "rfs_touch(\"pw\")", "!R007"},
      {"", "rfs_touch(\"out/new\")", "!R005"},
      {"", "rfs_stat(\"out/secret\")", "undef"},
      {"", "rfs_stat(\"pw\")", "undef"},
      {"", "rfs_readdir(\"out\")", "!R009"},
      {"", "rfs_mkdir(\"out/new\")", "!R011"},
      {"", "rfs_rmdir(\"out\")", "!R012"},
      {"", "rfs_zip(\"out/a.zip\", [[file => \"in.txt\"]])", "!R005"},
      {"", "rfs_zip(\"a.zip\", [[file => \"pw\"]])", "!R007"},
      {"", "rfs_unzip(\"out/a.zip\", \"\\\\\")", "!R005"},
      {"", "rfs_unzip(\"a.zip\", \"out\")", "!R009"},
  };
  RunRows(rows);
  EXPECT_EQ(Listing(outside_), "secret");
  EXPECT_EQ(ReadFile(outside_ + "/secret"), "SECRET");
  EXPECT_FALSE(Exists(root_ + "/a.zip"));
}

// While another thread keeps exchanging a subdirectory and a link to the
// outside, writes and reads through the subdirectory's name either reach
// the real subdirectory or fail: never the outside.
TEST_F(RfsPaths, ASwappedDirectoryNeverLeadsOutside) {
  WriteFile(outside_ + "/x", "SECRET");
  mkdir((root_ + "/sub").c_str(), 0755);
  ASSERT_EQ(symlink(outside_.c_str(), (root_ + "/link").c_str()), 0);
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    const std::string sub = root_ + "/sub", link = root_ + "/link";
    while (!done.load()) {
      if (renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int written = 0;
  for (int i = 0; i < 3000 || swaps.load() < 100; ++i) {
    if (Run("rfs_write(\"sub/x\", \"inside\")") == "bool true") ++written;
    EXPECT_NE(Run("rfs_read(\"sub/x\")"), "binary SECRET");
  }
  done = true;
  swapper.join();
  EXPECT_GT(written, 0);
  EXPECT_EQ(ReadFile(outside_ + "/x"), "SECRET");
  EXPECT_EQ(Listing(outside_), "x");
}

// Eight writers of 60 bytes each under a quota of 300: the quota admits
// five of them, and the tree holds exactly 300 bytes.
TEST_F(RfsPaths, ConcurrentWritersNeverPassTheQuota) {
  UseQuota(300);
  std::atomic<int> succeeded{0}, refused{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      ZenItem name(("w" + std::to_string(i) + ".bin").c_str());
      ZenItem data(std::string(60, 'w').c_str());
      ZenItem result;
      PositionalArguments arguments(2, 0, 0);
      arguments.Set(0, name);
      arguments.Set(1, data);
      try {
        files::RfsWrite(result, arguments);
        if (result.GetBool()) ++succeeded;
      } catch (GFuncExc* error) {
        if (error->GetError()->GetCode() == "R006") ++refused;
        delete error;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(succeeded.load(), 5);
  EXPECT_EQ(refused.load(), 3);
  uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) total += entry.file_size();
  EXPECT_EQ(total, 300u);
  EXPECT_EQ(Store().Used(), 300u);
}

}  // namespace
