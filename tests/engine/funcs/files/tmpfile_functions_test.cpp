// The temporary-file functions: unique names, the names they accept, the
// twins of the store functions, archives and the clean-up of old files, and
// that nothing of another account or behind a link is touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>

#include "tests/engine/funcs/files/file_stage.h"
#include "tests/fakes/fake_request.h"

namespace {

using TmpfileFunctions = FileStage;

// The text of a string result.
std::string Text(const stage::Outcome& outcome) {
  // A failed call becomes "!" and its code, so it shows up as a mismatch in the caller's
  // comparison instead of a missing result being dereferenced.
  return outcome.error ? "!" + outcome.error->GetCode().str() : std::string(outcome.result->GetString());
}

// Sets a file's access time `days` days from now (links themselves).
void SetAccessDaysAgo(const std::string& path, int days) {
  // The days count backwards: 2 gives the present time less 172800 seconds. UTIME_OMIT leaves the
  // modification time as it was, so a clean-up that picks these files can only have gone by access
  // time.
  struct timespec times[2] = {{time(nullptr) - days * 86400, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(TmpfileFunctions, CreateMakesUniqueNamesAfterTheBaseName) {
  const std::regex report(tmp_ + "/report\\.txt[0-9A-F]{16}");
  const std::regex data(tmp_ + "/y\\.dat[0-9A-F]{16}");
  const std::string first = Text(Eval("tmpfile_create(\"report.txt\", \"abc\")"));
  // The same base name again, with binary content this time: the sixteen hexadecimal digits must
  // differ for the two files to coexist.
  const std::string second = Text(Eval("tmpfile_create(\"report.txt\", (binary)\"xyz\")"));
  EXPECT_TRUE(std::regex_match(first, report)) << first;
  EXPECT_TRUE(std::regex_match(second, report)) << second;
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), "abc");
  struct stat status;
  ASSERT_EQ(stat(first.c_str(), &status), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Both kinds of path lose their directories, whether split by backslashes or a slash, so each
  // leaves "y.dat" in front of the digits.
  for (const char* base : {"C:\\\\x\\\\y.dat", "a/y.dat"}) {
    const std::string made = Text(Eval(std::string("tmpfile_create(\"") + base + "\", \"\")"));
    EXPECT_TRUE(std::regex_match(made, data)) << made;
  }
  // Append answers with the file's full path, not with a truth value.
  EXPECT_EQ(Text(Eval("tmpfile_append(\"" + first + "\", \"def\")")), first);
  EXPECT_EQ(ReadFile(first), "abcdef");
}

TEST_F(TmpfileFunctions, NamesInsideTheTemporaryDirectoryOnly) {
  mkdir((tmp_ + "/sub").c_str(), 0700);
  const std::string other = "!R014 tmpfile=" + outside_ + "/x.txt; tmpdir=" + tmp_ + "/";
  const std::string nested = "string " + tmp_ + "/sub/n.txt";
  const std::string bare = "string " + tmp_ + "/x.txt";
  // The order of the rows matters. Two appends build "12", which the reads then see: from offset 1
  // it is "2", and the hash over offset 0, length 1 covers just "1". The second delete finds
  // nothing and gives false, not an error.
  const FunctionCase cases[] = {
      {"", "tmpfile_append(\"x.txt\", \"1\")", bare.c_str()},
      {"", "tmpfile_append(\"x.txt\", \"2\")", bare.c_str()},
      {"", "tmpfile_read(\"x.txt\")", "binary 12"},
      {"", "tmpfile_read(\"x.txt\", 1)", "binary 2"},
      {"", "tmpfile_sha256_hash(\"x.txt\", 0, 1)", "string 6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b"},
      {"", "tmpfile_touch(\"t.txt\")", "bool true"},
      {"", "tmpfile_stat(\"t.txt\")[\"size\"]", "number/0 0 @size"},
      {"", "tmpfile_delete(\"t.txt\")", "bool true"},
      {"", "tmpfile_delete(\"t.txt\")", "bool false"},
      {"", "tmpfile_read(\"a\\nb\")", "!S034"},
      {"", "tmpfile_read(\"sub/../x.txt\")", "!R014"},
  };
  RunRows(cases);
  // A full path may lead into a subdirectory of the temporary directory, whereas the relative
  // "sub/../x.txt" above is refused.
  stage::CheckOutcome(Eval("tmpfile_append(\"" + tmp_ + "/sub/n.txt\", \"n\")"), nested);
  stage::CheckOutcome(Eval("tmpfile_append(\"" + outside_ + "/x.txt\", \"n\")"), other);
  stage::CheckOutcome(Eval("tmpfile_stat(\"" + outside_ + "/x.txt\")"), other);
  // Full paths with ".." get a code of their own, R004, even though they begin with the temporary
  // directory.
  stage::CheckOutcome(Eval("tmpfile_read(\"" + tmp_ + "/sub/../../outside/x\")"), "!R004");
  stage::CheckOutcome(Eval("tmpfile_read(\"" + tmp_ + "/..\")"), "!R004");
  // The refused append must not have created its file either.
  EXPECT_EQ(Listing(outside_), "");
}

// With "tmpdir" set, the other candidates (TMPDIR here, /tmp and /var/tmp
// on a server) hold other programs' files: no name in them passes.
TEST_F(TmpfileFunctions, WithTmpdirSetOnlyNamesInItPass) {
  const std::string own = base_ + "/own";
  mkdir(own.c_str(), 0700);
  refptr<FakeRequest> request = new FakeRequest();
  // The request has to be in service before the calls below, since they take "tmpdir" from its
  // parameters.
  ScopedRequest serve(request.get());
  request->params["tmpdir"] = own.c_str();
  // The file really exists, so the refusals below come from its place and not from its absence.
  WriteFile(tmp_ + "/x.txt", "another program's");
  const std::string refused = "!R014 tmpfile=" + tmp_ + "/x.txt; tmpdir=" + own + "/";
  stage::CheckOutcome(Eval("tmpfile_read(\"" + tmp_ + "/x.txt\")"), refused);
  stage::CheckOutcome(Eval("tmpfile_append(\"" + tmp_ + "/x.txt\", \"n\")"), refused);
  stage::CheckOutcome(Eval("tmpfile_delete(\"" + tmp_ + "/x.txt\")"), refused);
  EXPECT_EQ(ReadFile(tmp_ + "/x.txt"), "another program's");
  // Create follows the setting too, and the path it returns is accepted by read.
  const std::string made = Text(Eval("tmpfile_create(\"r.txt\", \"a\")"));
  EXPECT_TRUE(std::regex_match(made, std::regex(own + "/r\\.txt[0-9A-F]{16}"))) << made;
  stage::CheckOutcome(Eval("tmpfile_read(\"" + made + "\")"), "binary a");
}

// A link and another account's file in the temporary directory: read,
// append, delete and clean-up leave them, and what they point to, alone.
TEST_F(TmpfileFunctions, LinksAndOtherAccountsFilesAreUntouched) {
  // Known content in the target would reveal any append or delete that went through the link.
  WriteFile(outside_ + "/target", "SECRET");
  ASSERT_EQ(symlink((outside_ + "/target").c_str(), (tmp_ + "/link").c_str()), 0);
  const FunctionCase rows[] = {
      {"", "tmpfile_read(\"link\")", "!R007"},
      {"", "tmpfile_append(\"link\", \"x\")", "!R007"},
      {"", "tmpfile_touch(\"link\")", "!R007"},
      {"", "tmpfile_sha256_hash(\"link\")", "!R007"},
      {"", "tmpfile_delete(\"link\")", "bool false"},
      {"", "tmpfile_stat(\"link\")", "undef"},
  };
  RunRows(rows);
  // The link itself is aged by five days, so its age does not explain why the clean-up counts 0.
  SetAccessDaysAgo(tmp_ + "/link", 5);
  EXPECT_EQ(Run("tmpfile_cleanup()"), "number/0 0");
  EXPECT_EQ(ReadFile(outside_ + "/target"), "SECRET");
  EXPECT_TRUE(Exists(tmp_ + "/link"));
  // The skip ends the test here for ordinary users; the link checks above have already run by
  // then.
  if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  WriteFile(tmp_ + "/theirs", "theirs");
  ASSERT_EQ(chown((tmp_ + "/theirs").c_str(), 65534, 65534), 0);
  SetAccessDaysAgo(tmp_ + "/theirs", 5);
  const FunctionCase theirs[] = {
      {"", "tmpfile_read(\"theirs\")", "!R007"},
      {"", "tmpfile_append(\"theirs\", \"x\")", "!R007"},
      {"", "tmpfile_delete(\"theirs\")", "bool false"},
      {"", "tmpfile_cleanup()", "number/0 0"},
  };
  RunRows(theirs);
  EXPECT_EQ(ReadFile(tmp_ + "/theirs"), "theirs");
}

// Old files go by access time, a prefix narrows the choice, a cut-off in the
// future takes every file; subdirectories stay, with their contents.
TEST_F(TmpfileFunctions, CleanupDeletesOldFilesOfThePrefix) {
  // Each file holds its own name. Of these, only "old1", "old2" and "zipA" are aged below, so
  // "zipB" shares the prefix but not the age.
  for (const char* name : {"old1", "old2", "zipA", "zipB", "fresh"}) WriteFile(tmp_ + "/" + name, name);
  mkdir((tmp_ + "/olddir").c_str(), 0700);
  WriteFile(tmp_ + "/olddir/inner", "i");
  for (const char* name : {"old1", "old2", "zipA", "olddir", "olddir/inner"}) SetAccessDaysAgo(tmp_ + "/" + name, 2);
  SetAccessDaysAgo(tmp_ + "/zipB", 0);
  // Prefix and age must both fit: "zipA" goes, while "zipB" is too recent and "old1" lacks the
  // prefix.
  EXPECT_EQ(Run("tmpfile_cleanup(\"zip\")"), "number/0 1");
  EXPECT_EQ(Listing(tmp_), "fresh,old1,old2,olddir,zipB");
  // Without a prefix the two old files go. "olddir" is just as old but is neither deleted nor
  // counted.
  EXPECT_EQ(Run("tmpfile_cleanup()"), "number/0 2");
  EXPECT_EQ(Listing(tmp_), "fresh,olddir,zipB");
  // "ZIP" takes "zipB", so the prefix ignores case. The next call passes the cut-off as its first
  // argument, without a prefix, and takes the last file, "fresh".
  EXPECT_EQ(Run("tmpfile_cleanup(\"ZIP\", datetime_from_parts(2099, 1, 1, 0, 0, 0))"), "number/0 1");
  EXPECT_EQ(Run("tmpfile_cleanup(datetime_from_parts(2099, 1, 1, 0, 0, 0))"), "number/0 1");
  EXPECT_EQ(Listing(tmp_), "olddir");
  EXPECT_EQ(Listing(tmp_ + "/olddir"), "inner");
}

TEST_F(TmpfileFunctions, ArchivesOfTemporaryFiles) {
  WriteFile(tmp_ + "/one.txt", "first file");
  WriteFile(tmp_ + "/two.bin", std::string(3000, 't'));
  // The first entry gives no name, the second is stored as "d/2.bin", a name with a directory that
  // has to survive the round trip.
  const std::string archive = Text(Eval("tmpfile_zip([[file => \"one.txt\"], [file => \"two.bin\", name => \"d/2.bin\"]])"));
  EXPECT_TRUE(std::regex_match(archive, std::regex(tmp_ + "/zip[0-9A-F]{16}"))) << archive;
  // An independent program checks the archive, so an error shared by the zip and unzip functions
  // would not go unnoticed.
  EXPECT_EQ(Shell("unzip -tq " + archive + " >/dev/null"), 0);
  const stage::Outcome unpacked = Eval("tmpfile_unzip(\"" + archive + "\")");
  ASSERT_EQ(unpacked.error, nullptr);
  // The count is asserted before the items are read, because the lines below rely on both entries,
  // in archive order.
  ASSERT_EQ(unpacked.result->GetListCount(), 2);
  const std::string first = unpacked.result->GetListItem(0)->FindMember("file")->GetString();
  const std::string second = unpacked.result->GetListItem(1)->FindMember("file")->GetString();
  EXPECT_TRUE(std::regex_match(first, std::regex(tmp_ + "/unz[0-9A-F]{16}"))) << first;
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), "first file");
  EXPECT_EQ(ReadFile(second), std::string(3000, 't'));
  EXPECT_STREQ(unpacked.result->GetListItem(1)->FindMember("name")->GetString(), "d/2.bin");
  // A failing archive leaves nothing behind.
  const std::string before = Listing(tmp_);
  // The first entry is valid and the second is not, so the failure comes with work possibly begun;
  // "number" counts entries from 1.
  stage::CheckOutcome(Eval("tmpfile_zip([[file => \"one.txt\"], [file => 5]])"), "!S044 number=2; name=file");
  stage::CheckOutcome(Eval("tmpfile_zip([[file => \"missing\"]])"), "!R007 file=missing");
  EXPECT_EQ(Listing(tmp_), before);
  // An existing file that is no archive and a missing file fail with different codes.
  stage::CheckOutcome(Eval("tmpfile_unzip(\"one.txt\")"), "!W022 zlibfunc=OpenZip; errcode=1");
  stage::CheckOutcome(Eval("tmpfile_unzip(\"missing.zip\")"), "!R005 path=missing.zip");
}

}  // namespace
