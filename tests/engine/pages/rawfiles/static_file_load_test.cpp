// Static files in the object cache: loading their bytes, the gzip copy, the
// entity tag, a file that changes or goes while it is cached, and the
// record of the application data file.
#include "engine/pages/rawfiles/graw_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/http_body_decoding.h"

namespace {

// Computes the expected entity tag apart from the code under test: the hex digest of the bytes
// between double quotes.
std::string QuotedMD5(const std::string& bytes) {
  GMD5 digest;
  digest.Update(bytes.data(), static_cast<int>(bytes.size()));
  return "\"" + std::string(digest.HexDigest()) + "\"";
}

// An attribute the error lacks reads as "(none)", so a failed comparison prints that text and no
// null pointer is followed.
std::string Attribute(const GFatalExc& error, const char* name) {
  const ErrorAttribute* attribute = error.GetError()->Attributes().Find(name);
  return attribute ? attribute->text.str() : "(none)";
}

// Built from the stored length and not up to the first NUL, so binary contents compare in full.
std::string Bytes(const GRawData& data) { return std::string(data.GetBytes(), static_cast<size_t>(data.GetLength())); }

class StaticFilesLoadTest : public ObjectCacheTestBase {
 protected:
  // GRawFile::Find is given no cache and finds this one through the environment. Tests that plant
  // objects in cache_ need both to be the same.
  StaticFilesLoadTest() { environment_.application_cache = &cache_; }

  refptr<GRawFile> Find(const char* name) { return GRawFile::Find(GStr(name), nullptr); }
  // WriteSource, into a directory of its own when the name has one.
  std::string WriteSource(const std::string& file, const std::string& bytes, int64_t modified) {
    // For "static/style.css" this makes src/static. For a bare name it makes src itself, and a
    // directory that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(dir_ / ("src/" + file)).parent_path());
    return ObjectCacheTestBase::WriteSource(file, bytes, modified);
  }
};

TEST_F(StaticFilesLoadTest, ATextFileKeepsItsBytesAGzipCopyAndItsDigestAsTag) {
  std::string css;
  // The 500 nearly equal lines come to 12890 bytes, repetitive enough that the compressed copy
  // must turn out shorter than the original.
  for (int i = 0; i < 500; ++i) css += "p.item" + std::to_string(i) + " { color: red; }\n";
  WriteSource("static/style.css", css, kStart - 100);
  const refptr<GRawFile> file = Find("/static/style.css");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->HasException());
  EXPECT_EQ(file->GetContentType().str(), "text/css");
  const refptr<GRawData> data = file->GetRawData();
  ASSERT_TRUE(data);
  EXPECT_EQ(Bytes(*data), css);
  // One NUL lies behind the contents, and GetLength does not count it.
  EXPECT_EQ(data->GetBytes()[data->GetLength()], '\0');
  ASSERT_GT(data->GetCompressedLength(), 0);
  EXPECT_LT(data->GetCompressedLength(), data->GetLength());
  EXPECT_EQ(Gunzip(std::string(data->GetCompressedBytes(), static_cast<size_t>(data->GetCompressedLength()))), css);
  EXPECT_EQ(file->GetETags().str(), QuotedMD5(css));
  EXPECT_EQ(file->GetFileTime(), kStart - 100);
}

TEST_F(StaticFilesLoadTest, OnlyTextTypesGetACompressedCopy) {
  // The 300 equal letters would compress well, so a missing copy must come from the type of the
  // file and not from a poor gain.
  WriteSource("logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'x'), kStart);
  WriteSource("empty.txt", "", kStart);
  const refptr<GRawData> image = Find("/logo.png")->GetRawData();
  // A length of -1 stands for no compressed copy at all, as distinct from an empty one.
  EXPECT_EQ(image->GetCompressedLength(), -1);
  const refptr<GRawData> empty = Find("/empty.txt")->GetRawData();
  EXPECT_EQ(empty->GetLength(), 0);
  // Even an empty file has a buffer, so its terminating NUL can be read at index 0.
  EXPECT_EQ(empty->GetBytes()[0], '\0');
}

TEST_F(StaticFilesLoadTest, EqualBytesGiveEqualTagsAndOtherBytesAnother) {
  WriteSource("a.js", "var x = 1;\n", kStart);
  // Another directory and a time 5000 earlier, with the same bytes: neither the name nor the time
  // may enter the tag.
  WriteSource("sub/b.js", "var x = 1;\n", kStart - 5000);
  // Same length and same time as a.js, with one digit changed. A tag made from size and time would
  // be equal here.
  WriteSource("c.js", "var x = 2;\n", kStart);
  EXPECT_EQ(Find("/a.js")->GetETags(), Find("/sub/b.js")->GetETags());
  EXPECT_NE(Find("/a.js")->GetETags(), Find("/c.js")->GetETags());
}

TEST_F(StaticFilesLoadTest, AFileThatShrankWhileLoadingServesExactlyTheBytesRead) {
  const std::string path = WriteSource("big.txt", std::string(10000, 'a'), kStart);
  GRawData data;
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(file);
  // The callback runs after Load has taken the size and before it reads, so Load expects 10000
  // bytes and gets 100. Length, digest and compressed copy must all follow the 100 bytes read.
  ASSERT_TRUE(data.Load(file, true, [&] { ASSERT_EQ(truncate(path.c_str(), 100), 0); }));
  std::fclose(file);
  EXPECT_EQ(Bytes(data), std::string(100, 'a'));
  EXPECT_EQ(data.QuotedMD5().str(), QuotedMD5(std::string(100, 'a')));
  EXPECT_EQ(Gunzip(std::string(data.GetCompressedBytes(), static_cast<size_t>(data.GetCompressedLength()))),
            std::string(100, 'a'));
}

TEST_F(StaticFilesLoadTest, AFileThatGrewWhileLoadingServesTheSizeSeenFirst) {
  const std::string path = WriteSource("log.txt", "12345", kStart);
  GRawData data;
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(file);
  // The temporary stream is closed at the end of its statement, so the file already holds 10 bytes
  // when Load goes on. Only the 5 counted at first are kept.
  ASSERT_TRUE(data.Load(file, false, [&] { std::ofstream(path, std::ios::app) << "67890"; }));
  std::fclose(file);
  EXPECT_EQ(Bytes(data), "12345");
}

TEST_F(StaticFilesLoadTest, AChangedFileIsReloadedAndASenderKeepsTheVersionItTook) {
  const std::string path = WriteSource("v.txt", "version one", kStart - 10);
  const refptr<GRawFile> file = Find("/v.txt");
  // This reference keeps the first version alive across the reload, as a response still being sent
  // would.
  const refptr<GRawData> taken = file->GetRawData();
  WriteSource("v.txt", "version two!", kStart - 5);
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_EQ(Bytes(*Find("/v.txt")->GetRawData()), "version two!");
  // The object found before the change shows the new tag: a reload happens inside the same
  // GRawFile and puts a new GRawData in place of the old one, which is left untouched.
  EXPECT_EQ(file->GetETags().str(), QuotedMD5("version two!"));
  EXPECT_EQ(Bytes(*taken), "version one");
}

TEST_F(StaticFilesLoadTest, ADeletedFileStoresH015WithItsUrlAndTheSystemsText) {
  const std::string path = WriteSource("gone.css", "a{}", kStart - 10);
  const refptr<GRawFile> file = Find("/gone.css");
  ASSERT_FALSE(file->HasException());
  std::filesystem::remove(path);
  EXPECT_FALSE(Find("/gone.css")->HasException()) << "looked at again only after the check interval";
  Advance(CachedObject::kFileCheckSeconds);
  const refptr<GRawFile> again = Find("/gone.css");
  ASSERT_TRUE(again->IsNotFound());
  try {
    again->RethrowException();
    FAIL() << "no error raised";
  } catch (GFatalExc* raised) {
    // Errors are thrown as pointers, so the handler owns the object and has to delete it.
    std::unique_ptr<GFatalExc> error(raised);
    error->Uncount();
    EXPECT_EQ(Attribute(*error, "url"), "/gone.css");
    // The errno value goes through the same mapping to a Win32 code and its text, so the test does
    // not depend on the wording.
    EXPECT_EQ(Attribute(*error, "description"), GetErrorText(platform::Win32ErrorFromErrno(ENOENT)).str());
  }
  // The bytes loaded before stay until a reload succeeds.
  EXPECT_EQ(Bytes(*again->GetRawData()), "a{}");
  WriteSource("gone.css", "b{}", kStart);
  // The stored error is looked at again after a further check interval, just as loaded contents
  // are.
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_FALSE(Find("/gone.css")->HasException());
  EXPECT_EQ(Bytes(*Find("/gone.css")->GetRawData()), "b{}");
}

TEST_F(StaticFilesLoadTest, AMissingFileIsNotFoundAndAnEmptyNameFindsNothing) {
  // A missing file still yields an object, one that carries the not-found state, while an empty
  // name yields a null pointer.
  EXPECT_TRUE(Find("/nothing/here.png")->IsNotFound());
  EXPECT_FALSE(GRawFile::Find(GStr(), nullptr));
}

TEST_F(StaticFilesLoadTest, ANameTakenByAnotherKindOfObjectIsAnAssertion) {
  // Puts a plain CachedObject under the name first, so the lookup meets an object that is not a
  // GRawFile.
  cache_.GetObj("/taken.css", &CachedObject::Create, nullptr);
  try {
    Find("/taken.css");
    FAIL() << "no assertion";
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> error(raised);
    error->Uncount();
    EXPECT_EQ(error->GetError()->GetCode().str(), "W001");
    EXPECT_EQ(Attribute(*error, "expr"), "raw!=NULL");
  }
}

TEST_F(StaticFilesLoadTest, TheRecordRoundTripKeepsBytesTypeAndTag) {
  std::string bytes = "body { margin: 0 }\n";
  // The explicit count of 4 is needed because a string made from the bare literal would end at its
  // leading NUL.
  bytes += std::string("\0\x01\xff:", 4);  // binary, a NUL and the separator inside
  WriteSource("r.css", bytes, kStart - 30);
  const refptr<GRawFile> file = Find("/r.css");
  std::stringstream record;
  file->Write(record);
  const refptr<GRawFile> read = GRawFile::ReadNew(record);
  EXPECT_EQ(read->GetName().str(), "/r.css");
  EXPECT_EQ(read->GetContentType().str(), "text/css");
  EXPECT_EQ(Bytes(*read->GetRawData()), bytes);
  EXPECT_EQ(read->GetETags(), file->GetETags());
  EXPECT_GT(read->GetRawData()->GetCompressedLength(), 0);
  // From a data file: never read from disk again.
  read->SetDirty(false, false);
  read->Flush();
  EXPECT_FALSE(read->HasException());
  EXPECT_EQ(Bytes(*read->GetRawData()), bytes);
}

TEST_F(StaticFilesLoadTest, ABrokenRecordIsInvalidData) {
  // The first record has a semicolon where the colon after the length belongs; the second
  // announces 12 bytes and holds 3. The literals are split because "\0" directly before a digit
  // would be read as a longer octal escape: "\012" is a newline. The count of 27 keeps the inner
  // NULs.
  for (const std::string& record : {std::string("/x.css\0" "0:T\0\0text/css\0" "12;abc", 27),
                                    std::string("/x.css\0" "0:T\0\0text/css\0" "12:abc", 27)}) {
    std::stringstream in(record);
    try {
      GRawFile::ReadNew(in);
      // Unlike FAIL, this does not leave the test, so the second record is tried even if the first
      // is accepted.
      ADD_FAILURE() << "read";
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> error(raised);
      error->Uncount();
      EXPECT_EQ(error->GetError()->GetCode().str(), "C005");
    }
  }
}

}  // namespace
