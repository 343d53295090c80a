// The store functions: reading ranges and their digests, listings, status
// lists, file times, directories, and archives checked against Info-ZIP.
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "engine/funcs/compression/zip_kit.h"
#include "tests/engine/funcs/files/file_stage.h"

namespace {

using RfsFunctions = FileStage;

// What a shell command printed.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  // fread's count sets how much is appended, so output longer than the buffer is gathered piece by
  // piece and zero bytes survive. The loop ends when fread returns 0. Only standard output comes
  // through the pipe.
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

// The element `name` of every element of a list result, joined by ",".
std::string Column(const stage::Outcome& outcome, const char* name) {
  // A failed call gives "!" and its code, as FileStage::Run does, so a comparison with the
  // expected column shows the code instead of reading a result.
  if (outcome.error) return "!" + outcome.error->GetCode().str();
  std::string joined;
  for (int i = 0; i < outcome.result->GetListCount(); ++i) {
    const refptr<ZenItem> member = outcome.result->GetListItem(i)->FindMember(name);
    // An element without the member still takes its place as "(none)", which keeps the columns
    // aligned: sizes 1, missing, 3 give "1,(none),3".
    joined += (i ? "," : "") + std::string(member ? member->GetString() : "(none)");
  }
  return joined;
}

TEST_F(RfsFunctions, ReadingRanges) {
  // Each byte is the digit of its own offset, so an expected value can be read off the range:
  // offset 4 with length 3 is "456".
  WriteFile(root_ + "/ten.bin", "0123456789");
  WriteFile(root_ + "/empty.bin", "");
  mkdir((root_ + "/dir").c_str(), 0755);
  // Fractions are cut off (4.9 and 3.9 act as 4 and 3), a negative length reads to the end, and an
  // offset past the end gives an empty binary. A negative offset counts as 0 without shortening
  // the length: -3 with length 2 gives "01". A directory fails with the same code as a missing
  // file.
  const FunctionCase rows[] = {
      {"", "rfs_read(\"ten.bin\")", "binary 0123456789"},
      {"", "rfs_read(\"ten.bin\", 4)", "binary 456789"},
      {"", "rfs_read(\"ten.bin\", 4, 3)", "binary 456"},
      {"", "rfs_read(\"ten.bin\", 4.9, 3.9)", "binary 456"},
      {"", "rfs_read(\"ten.bin\", 20)", "binary "},
      {"", "rfs_read(\"ten.bin\", 4, -5)", "binary 456789"},
      {"", "rfs_read(\"ten.bin\", -3, 2)", "binary 01"},
      {"", "rfs_read(\"ten.bin\", 0, 0)", "binary "},
      {"", "rfs_read(\"missing.bin\")", "!R007 file=missing.bin"},
      {"", "rfs_read(\"dir\")", "!R007 file=dir"},
      {"", "rfs_md5_hash(\"empty.bin\")", "string d41d8cd98f00b204e9800998ecf8427e"},
      {"", "rfs_sha256_hash(\"empty.bin\")", "string e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  RunRows(rows);
}

// Ranges that span several 4096-byte pieces, against python3's hashlib.
TEST_F(RfsFunctions, DigestsOfRangesMatchHashlib) {
  std::string bytes;
  // The pattern repeats every 251 bytes, which does not divide 4096, so neighbouring 4096-byte
  // pieces differ and a piece skipped or read twice changes the digest.
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>((i * 7919) % 251);
  WriteFile(root_ + "/data.bin", bytes);
  // The whole file; a range across the first 4096-byte border; one from the byte before that
  // border to offset 8193, one byte past the second; and one that asks for 10 bytes where a single
  // one is left.
  const struct {
    int offset, length;
  } ranges[] = {{0, -1}, {100, 5000}, {4095, 4098}, {9999, 10}};
  std::string pairs, ours;
  for (const auto& range : ranges) {
    // Python slices take an end, not a length: {100, 5000} becomes "(100,5100),", and a negative
    // length becomes None, the end of the data. The slice to 10009 is clipped at 10000, as the
    // store function must clip it.
    pairs += "(" + std::to_string(range.offset) + "," +
             (range.length < 0 ? "None" : std::to_string(range.offset + range.length)) + "),";
    const std::string arguments =
        "(\"data.bin\", " + std::to_string(range.offset) + ", " + std::to_string(range.length) + ")";
    // substr(7) drops the "string " that Describe puts before the value; what is left has the form
    // of one line printed by the Python loop.
    ours += stage::Describe(*Eval("rfs_md5_hash" + arguments).result).substr(7) + " " +
            stage::Describe(*Eval("rfs_sha256_hash" + arguments).result).substr(7) + "\n";
  }
  EXPECT_EQ(ours, Output("python3 -c \"import hashlib,sys; d=open(sys.argv[1],'rb').read()\n"
                         "for a,b in (" + pairs + "): print(hashlib.md5(d[a:b]).hexdigest(), "
                         "hashlib.sha256(d[a:b]).hexdigest())\" " + root_ + "/data.bin"));
}

TEST_F(RfsFunctions, ListingIsSortedWithoutRegardToCase) {
  // The names tell the two orders apart: by plain character codes B_dir would come before b.txt.
  // Without regard to case the second character decides, and "." sorts before "_".
  WriteFile(root_ + "/b.txt", "bb");
  WriteFile(root_ + "/A.txt", "a");
  WriteFile(root_ + "/c", "");
  mkdir((root_ + "/B_dir").c_str(), 0755);
  const stage::Outcome listing = Eval("rfs_readdir(\"/\")");
  EXPECT_EQ(Column(listing, "name"), "A.txt,b.txt,B_dir,c");
  EXPECT_EQ(Column(listing, "type"), "file,file,dir,file");
  EXPECT_EQ(Column(listing, "size"), "1,2,0,0");
  // After the C++ and the template escapes a single backslash is left, which names the store root
  // just as "/" does.
  EXPECT_EQ(Run("join(keys(rfs_readdir(\"\\\\\")[0]), \",\")"), "string name,type,size,ctime,mtime,atime");
  // A file given as the directory fails on the listing itself (R009), while a missing parent fails
  // earlier, on the path (R005), and the error names the parent, not "x".
  stage::CheckOutcome(Eval("rfs_readdir(\"b.txt\")"), "!R009 dir=" + root_ + "/b.txt/*");
  stage::CheckOutcome(Eval("rfs_readdir(\"none/x\")"), "!R005 path=" + root_ + "/none");
}

TEST_F(RfsFunctions, StatusListsOfFilesAndDirectories) {
  WriteFile(root_ + "/x.txt", "12345");
  WriteFile(root_ + "/x.unknownext", "1");
  mkdir((root_ + "/d").c_str(), 0755);
  // The keys depend on the entry: content_type appears only where the extension is known, and a
  // directory has neither size nor content_type. A missing path is undef, not an error.
  const FunctionCase rows[] = {
      {"", "join(keys(rfs_stat(\"x.txt\")), \",\")", "string type,size,content_type,ctime,mtime,atime"},
      {"", "rfs_stat(\"x.txt\")[\"content_type\"]", "string text/plain @content_type"},
      {"", "rfs_stat(\"x.txt\")[\"size\"]", "number/0 5 @size"},
      {"", "join(keys(rfs_stat(\"x.unknownext\")), \",\")", "string type,size,ctime,mtime,atime"},
      {"", "join(keys(rfs_stat(\"d\")), \",\")", "string type,ctime,mtime,atime"},
      {"", "rfs_stat(\"d\")[\"type\"]", "string dir @type"},
      {"", "rfs_stat(\"missing\")", "undef"},
  };
  RunRows(rows);
}

// Times given to the writers are local times; the listing gives them back.
TEST_F(RfsFunctions, FileTimesAreLocalTimes) {
  const char* previous = getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards `previous`
  // only tells whether TZ was set at all.
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // Berlin is one hour ahead of UTC in January and two in July, so the two dates catch a
  // conversion with a fixed offset. rfs_touch also has to create s.txt here.
  EXPECT_EQ(Run("rfs_write(\"w.txt\", \"x\", datetime_from_parts(2020, 1, 1, 0, 0, 0))"), "bool true");
  EXPECT_EQ(Run("rfs_touch(\"s.txt\", datetime_from_parts(2020, 7, 1, 12, 30, 0))"), "bool true");
  struct stat winter, summer;
  ASSERT_EQ(stat((root_ + "/w.txt").c_str(), &winter), 0);
  ASSERT_EQ(stat((root_ + "/s.txt").c_str(), &summer), 0);
  EXPECT_EQ(winter.st_mtime, 1577833200);  // 2019-12-31 23:00:00 UTC
  EXPECT_EQ(summer.st_mtime, 1593599400);  // 2020-07-01 10:30:00 UTC
  EXPECT_EQ(Run("rfs_stat(\"w.txt\")[\"mtime\"]"), "datetime/0 2020-01-01 00:00:00 @mtime");
  // With true as second argument the time comes back in UTC: 12:30 summer time reads as 10:30.
  EXPECT_EQ(Run("rfs_stat(\"s.txt\", true)[\"mtime\"]"), "datetime/0 2020-07-01 10:30:00 @mtime");
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(RfsFunctions, DirectoriesAndDeletion) {
  WriteFile(root_ + "/file", "f");
  const std::string exists = "!R011 path=file; description=File already exists";
  // The rows run in order on one store and build on each other: the first makes a, a/b and a/b/c
  // at once, a/b cannot be removed while it holds c, and c goes once it is empty. Making an
  // existing directory again succeeds, but a file of that name is an error. rfs_delete answers
  // false for a directory, as for a missing name.
  const FunctionCase rows[] = {
      {"", "rfs_mkdir(\"a/b\\\\c\")", "bool true"},
      {"", "rfs_mkdir(\"a/b\")", "bool true"},
      {"", "rfs_mkdir(\"file\")", exists.c_str()},
      {"", "rfs_rmdir(\"a/b\")", "!R012 path=a/b"},
      {"", "rfs_rmdir(\"a/b/c\")", "bool true"},
      {"", "rfs_rmdir(\"gone\")", "!R012"},
      {"", "rfs_delete(\"gone\")", "bool false"},
      {"", "rfs_delete(\"a\")", "bool false"},
      {"", "rfs_touch(\"a/new\")", "bool true"},
      {"", "rfs_delete(\"file\")", "bool true"},
  };
  RunRows(rows);
  EXPECT_EQ(Listing(root_), "a");
  EXPECT_EQ(Listing(root_ + "/a"), "b,new");
  EXPECT_EQ(ReadFile(root_ + "/a/new"), "");
}

// Our archives pass Info-ZIP's test, with and without a password; its
// archives, encrypted too, extract into the store.
TEST_F(RfsFunctions, ArchivesWorkWithInfoZip) {
  mkdir((root_ + "/sub").c_str(), 0755);
  WriteFile(root_ + "/sub/a.txt", "alpha alpha alpha");
  WriteFile(root_ + "/b.bin", std::string(5000, 'b'));
  // Without a name the entry is called after the last component of its path, so sub\a.txt is
  // stored as a.txt; a given name keeps its directory.
  EXPECT_EQ(Run("rfs_zip(\"plain.zip\", [[file => \"sub\\\\a.txt\"], [file => \"b.bin\", name => \"in/b.bin\"]])"),
            "bool true");
  EXPECT_EQ(Run("rfs_zip(\"secret.zip\", [[file => \"sub/a.txt\"]], \"pw\")"), "bool true");
  EXPECT_EQ(Shell("unzip -tq " + root_ + "/plain.zip >/dev/null"), 0);
  EXPECT_EQ(Shell("unzip -P pw -tq " + root_ + "/secret.zip >/dev/null"), 0);
  // A wrong password has to fail, or the check above would also pass for an archive that was never
  // encrypted.
  EXPECT_NE(Shell("unzip -P wrong -tq " + root_ + "/secret.zip >/dev/null 2>&1"), 0);
  EXPECT_EQ(Output("unzip -Z1 " + root_ + "/plain.zip"), "a.txt\nin/b.bin\n");

  // zip runs inside the outside directory so that the entry names are relative: one.txt and
  // d/two.txt.
  ASSERT_EQ(Shell("cd " + outside_ + " && printf 'one' > one.txt && mkdir -p d && printf 'two' > d/two.txt && "
                  "zip -q -P pw " + root_ + "/theirs.zip one.txt d/two.txt"), 0);
  mkdir((root_ + "/out").c_str(), 0755);
  const stage::Outcome unpacked = Eval("rfs_unzip(\"theirs.zip\", \"out\", \"pw\")");
  // The reported paths start at the store root, not at the target. Only "out" was made beforehand,
  // so the extraction has to create out/d.
  EXPECT_EQ(Column(unpacked, "file"), "out/one.txt,out/d/two.txt");
  EXPECT_EQ(Column(unpacked, "uncompressed_size"), "3,3");
  EXPECT_EQ(ReadFile(root_ + "/out/d/two.txt"), "two");
  EXPECT_EQ(Run("rfs_unzip(\"theirs.zip\", \"out\", \"wrong\")"), "!W022");
  stage::CheckOutcome(Eval("rfs_unzip(\"theirs.zip\", \"missing\")"), "!R009 dir=missing");
  stage::CheckOutcome(Eval("rfs_unzip(\"nothing.zip\", \"out\")"), "!R005 path=nothing.zip");
  // Entries are counted from 1 in the errors. In the second call the first entry is valid and the
  // fault lies in the second, yet no x.zip may remain.
  stage::CheckOutcome(Eval("rfs_zip(\"x.zip\", [\"sub/a.txt\"])"), "!S044 number=1; name=[sublist]");
  stage::CheckOutcome(Eval("rfs_zip(\"x.zip\", [[file => \"sub/a.txt\"], [name => \"n\"]])"), "!S044 number=2; name=file");
  EXPECT_FALSE(Exists(root_ + "/x.zip"));
}

// Entry names that would lead out of the target are refused before
// anything is written; so is an archive that declares more than one call
// may unpack, or more than the quota holds.
TEST_F(RfsFunctions, HostileArchivesWriteNothing) {
  const struct {
    const char* name;  // a Python literal
    const char* expected;
  } rows[] = {
      {"'../evil'", "!R004 path=../evil"},
      {"'/abs'", "!R003 path=/abs"},
      {"'C:\\\\\\\\x'", "!R003 path=C:\\x"},  // one backslash after the shell's quotes
      {"'a/../../b'", "!R004 path=a/../../b"},
      {"'bad\\x01name'", "!S034"},
  };
  std::string names;
  for (const auto& row : rows) names += std::string(row.name) + ",";
  // hostile0.zip ...: a good entry, then the hostile one.
  ASSERT_EQ(Shell("cd " + root_ + " && python3 -c \"import zipfile\nfor i, n in enumerate((" + names +
                  ")):\n z = zipfile.ZipFile('hostile%d.zip' % i, 'w'); z.writestr('good.txt', 'fine'); "
                  "z.writestr(n, 'evil'); z.close()\""),
            0);
  mkdir((root_ + "/target").c_str(), 0755);
  // Row i belongs to hostile<i>.zip, numbered by Python's enumerate in the same order. Because
  // good.txt comes first in each archive, an empty target shows that the names are checked before
  // the first write.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    stage::CheckOutcome(Eval("rfs_unzip(\"hostile" + std::to_string(i) + ".zip\", \"target\")"), rows[i].expected);
    EXPECT_EQ(Listing(root_ + "/target"), "");
  }
  EXPECT_EQ(Listing(base_), "outside,store,tmp");
  EXPECT_EQ(Listing(outside_), "");

  ASSERT_EQ(Shell("python3 -c \"import zipfile; z=zipfile.ZipFile('" + root_ +
                  "/bomb.zip','w',zipfile.ZIP_DEFLATED); z.writestr('zeros', bytes(100000)); z.close()\""), 0);
  // The limit is changed in place for this one call, and the default is put back below so that the
  // next calls meet the quota instead.
  archive::Limits().per_extraction = 50000;
  stage::CheckOutcome(Eval("rfs_unzip(\"bomb.zip\", \"target\")"),
                      "!W022 zlibfunc=UnzipItem; error=Uncompressed data above the limit of 50000 bytes");
  archive::Limits() = archive::ArchiveLimits();
  UseQuota(90000);
  stage::CheckOutcome(Eval("rfs_unzip(\"bomb.zip\", \"target\")"), "!R006 quota=90000");
  EXPECT_EQ(Listing(root_ + "/target"), "");
  UseQuota(300000);
  EXPECT_EQ(Column(Eval("rfs_unzip(\"bomb.zip\", \"target\")"), "name"), "zeros");
  // The counter must agree with the files on disk, including the archives Python put there without
  // going through the store.
  uintmax_t tree = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
    if (entry.is_regular_file()) tree += entry.file_size();
  }
  EXPECT_EQ(Store().Used(), tree);
}

// A call unpacks at most 1000 entries (directories count too); an archive
// of more is refused before anything is written, by each function that
// unpacks: the quota counts bytes, and empty files cost none.
TEST_F(RfsFunctions, ArchivesOfMoreEntriesThanOneCallUnpacksAreRefused) {
  // many.zip holds 1001 empty files. most.zip holds 999 and the directory d/, exactly 1000
  // entries, so it is still accepted; the results list only its 999 files.
  const std::string make =
      "python3 -c \"import zipfile,sys\nfor path, n in ((sys.argv[1], 1001), (sys.argv[2], 999)):\n"
      " z = zipfile.ZipFile(path, 'w')\n for i in range(n): z.writestr('e%04d' % i, '')\n"
      " if n == 999: z.writestr('d/', '')\n z.close()\" ";
  ASSERT_EQ(Shell(make + root_ + "/many.zip " + root_ + "/most.zip"), 0);
  ASSERT_EQ(Shell("cp " + root_ + "/many.zip " + tmp_ + "/many.zip"), 0);
  mkdir((root_ + "/target").c_str(), 0755);
  const std::string refused =
      "!W022 zlibfunc=GetZipItem; error=The archive holds 1001 entries, more than the 1000 one call unpacks";
  const std::string temporary = "tmpfile_unzip(\"" + tmp_ + "/many.zip\")";
  const FunctionCase rows[] = {
      {"", "rfs_unzip(\"many.zip\", \"target\")", refused.c_str()},
      {"", "unzip(rfs_read(\"many.zip\"))", refused.c_str()},
      {"", temporary.c_str(), refused.c_str()},
      {"", "length(unzip(rfs_read(\"most.zip\")))", "number/0 999"},
  };
  RunRows(rows);
  EXPECT_EQ(Listing(root_ + "/target"), "");
  EXPECT_EQ(Listing(tmp_), "many.zip");
  EXPECT_EQ(Run("length(rfs_unzip(\"most.zip\", \"target\"))"), "number/0 999");
}

// An entry whose headers understate its size fails once its bytes come out
// (W022), after earlier entries were unpacked and its directory made: the
// call takes back all it wrote, and files it would have replaced keep
// their contents.
TEST_F(RfsFunctions, AFailedExtractionLeavesNothingItWroteBehind) {
  // The second match of each signature belongs to liar.txt, since good.txt was added first. Its
  // uncompressed size, at byte 22 of the local header and byte 24 of the central one, is changed
  // from 100 to 5 in both places, so the headers agree with each other and only the unpacked data
  // contradicts them.
  const std::string make =
      "python3 -c \"import zipfile,struct,sys\np = sys.argv[1]\n"
      "z = zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED); z.writestr('good.txt', 'fine'); "
      "z.writestr('sub/deep/liar.txt', 'x' * 100); z.close()\n"
      "b = bytearray(open(p, 'rb').read())\n"
      "for magic, at in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
      " i = b.find(magic, b.find(magic) + 1); b[i + at:i + at + 4] = struct.pack('<I', 5)\n"
      "open(p, 'wb').write(b)\" ";
  ASSERT_EQ(Shell(make + root_ + "/liar.zip"), 0);
  ASSERT_EQ(Shell("cp " + root_ + "/liar.zip " + tmp_ + "/liar.zip"), 0);
  mkdir((root_ + "/target").c_str(), 0755);
  // good.txt is also the archive's first entry, with the contents "fine", so the old text must
  // survive an entry that unpacks without error before the second one fails.
  WriteFile(root_ + "/target/good.txt", "old");
  const char* failed = "!W022 zlibfunc=UnzipItem; errcode=21";  // ZIP_ER_INCONS
  stage::CheckOutcome(Eval("rfs_unzip(\"liar.zip\", \"target\")"), failed);
  EXPECT_EQ(Listing(root_ + "/target"), "good.txt");
  EXPECT_EQ(ReadFile(root_ + "/target/good.txt"), "old");
  stage::CheckOutcome(Eval("tmpfile_unzip(\"" + tmp_ + "/liar.zip\")"), failed);
  EXPECT_EQ(Listing(tmp_), "liar.zip");
}

}  // namespace
