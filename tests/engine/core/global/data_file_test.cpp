/*
 * Checks how a start of the engine treats the application data file: a digest over a signature and
 * the body must stand at the file's end before the cache's reader gets to see it. Install writes
 * the file and the settings that name it, then StartHosted builds a new GGlobal and runs Init, so
 * Install has to come first. The tests then look at the fake cache, the halt text and the engine
 * log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/settings/gsettings.h"
#include "tests/engine/core/global/init_test_fixture.h"
#include "tests/fakes/fake_request.h"

namespace {

class DataFile : public InitTest {
 protected:
  // The lower-case hex MD5 of `signature` and `body`.
  static std::string Digest(const std::string& signature, const std::string& body) {
    // The order counts: MD5 runs over the signature followed by the body, as if they were one
    // string, and gives the 32 hex digits that the tests append.
    GMD5 md5;
    md5.Update(signature.data(), static_cast<int>(signature.size()));
    md5.Update(body.data(), static_cast<int>(body.size()));
    return md5.HexDigest();
  }

  // The instance "t" with the data file holding `bytes`, and `values`.
  std::string Install(const std::string& bytes, const std::string& values = std::string()) {
    const std::string path = dir_.Write("app.wad", bytes);
    Configure("\"datafile\"=\"" + path + "\"\n" + values);
    return path;
  }

  // Starts hosted, under a request so that error texts are expanded.
  bool StartHosted() {
    // The old engine is destroyed before its successor is constructed. The cache pointer is
    // cleared so that a null after Init proves that this start made no cache.
    global_.reset();
    objects_.cache = nullptr;
    global_.reset(new GGlobal(true, "t"));
    global_->AttachThread();
    ScopedRequest serve(new FakeRequest());
    return global_->Init();
  }

  // The bytes contain no NUL, so a std::string built from the array takes in all of them, control
  // bytes and \xff included.
  static constexpr char kBody[] = "WAD 22\nname=shop\n\x01\x02\x03 packed objects \xff\n";
};

TEST_F(DataFile, ACorrectDigestLoadsTheFileIntoTheCache) {
  const std::string body = kBody;
  const std::string digest = Digest(kDefaultDataFileSignature, body);
  Install(body + digest);
  std::string read_bytes;
  // The fake reader drains the descriptor from wherever it stands, so read_bytes also shows
  // whether the digest check left the file position at the start.
  objects_.on_cache_made = [&](FakeCache& cache) {
    cache.read = [&](int fd) {
      char buffer[256];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) read_bytes.append(buffer, got);
      AppDataContents contents;
      contents.version = 22;
      contents.text = "Version: 22\n";
      contents.info = new ZenItem();
      contents.info->SetList();
      const ZenItem name("shop");
      contents.info->AddToList(&name, "name", true);
      return contents;
    };
  };
  ASSERT_TRUE(StartHosted()) << global_->GetHaltText().str();
  EXPECT_EQ(cache().reads, 1);
  EXPECT_EQ(read_bytes, body + digest) << "the reader gets the file from its start";
  EXPECT_EQ(cache().read_key, kDefaultDataFileKey);
  EXPECT_EQ(global_->GetDataFileVersion(), 22);
  // The reader supplied neither the Checksum line nor the "hash" member; Init adds both to what
  // the reader returned.
  EXPECT_EQ(global_->GetAppDataText().str(), "Version: 22\nChecksum: " + digest);
  refptr<ZenItem> info = global_->GetAppDataInfo();
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->FindMember("hash"), nullptr);
  EXPECT_STREQ(info->FindMember("hash")->GetString(), digest.c_str());
  EXPECT_STREQ(info->FindMember("name")->GetString(), "shop");

  GStr checked;
  EXPECT_TRUE(global_->CheckDataFileDigest(&checked));
  EXPECT_EQ(checked.str(), digest);
}

TEST_F(DataFile, ADamagedOrShortFileIsRefusedWithC005AndNeverRead) {
  const std::string body = kBody;
  const std::string digest = Digest(kDefaultDataFileSignature, body);
  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  std::string changed_body = body;
  // Flipping the lowest bit turns the space after WAD into '!' (0x20 to 0x21), so the length stays
  // the same and the content alone is wrong.
  changed_body[3] ^= 0x01;
  std::string changed_digest = digest;
  // Picks a last digit that differs from the real one, whatever that was.
  changed_digest[31] = changed_digest[31] == '0' ? '1' : '0';
  // This digest is correct for an empty body, yet a file of nothing but these 32 bytes must be
  // refused too.
  const std::string signature_only = Digest(kDefaultDataFileSignature, "");
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& row : {Case{"a changed byte", changed_body + digest}, Case{"a changed digest", body + changed_digest},
                          Case{"an upper-case digest", body + upper}, Case{"20 bytes", digest.substr(0, 20)},
                          Case{"32 bytes: the digest of nothing", signature_only},
                          Case{"the digest cut short", body + digest.substr(0, 31)}, Case{"empty", ""}}) {
    SCOPED_TRACE(row.name);
    Install(row.bytes);
    objects_.on_cache_made = nullptr;
    EXPECT_FALSE(StartHosted());
    const std::string halt = global_->GetHaltText().str();
    EXPECT_NE(halt.find("Error C005: Invalid application data\nThe application datafile '" + (dir_ / "app.wad") +
                        "' is invalid or corrupted."),
              std::string::npos)
        << halt;
    EXPECT_EQ(objects_.cache, nullptr) << "the cache is not even made";
    EXPECT_FALSE(global_->CheckDataFileDigest(nullptr));
    EXPECT_NE(EngineLog().find("MD5 checksum failed!"), std::string::npos);
    global_.reset();
  }
}

TEST_F(DataFile, TheSignatureAndTheKeyAreSettingsOfTheInstance) {
  const std::string body = kBody;
  Install(body + Digest("Packed by our own tool", body),
          "\"datafile signature\"=\"Packed by our own tool\"\n\"datafile key\"=\"k3y of our own\"\n");
  ASSERT_TRUE(StartHosted()) << global_->GetHaltText().str();
  EXPECT_EQ(cache().read_key, "k3y of our own");

  // The built-in signature does not match a file made with another.
  Install(body + Digest(kDefaultDataFileSignature, body), "\"datafile signature\"=\"Packed by our own tool\"\n");
  EXPECT_FALSE(StartHosted());
}

TEST_F(DataFile, WithoutAReaderOfDataFilesTheFileIsRefused) {
  // Removes the object cache's factory. The digest below is right, so the refusal comes from the
  // missing reader and not from the check.
  InstallObjectCache(nullptr);
  const std::string body = kBody;
  Install(body + Digest(kDefaultDataFileSignature, body));
  EXPECT_FALSE(StartHosted());
  const std::string halt = global_->GetHaltText().str();
  EXPECT_NE(halt.find("Error C005"), std::string::npos) << halt;
  EXPECT_NE(EngineLog().find("This engine has no reader of application data files."), std::string::npos);
}

TEST_F(DataFile, AnEngineThatIsNotHostedLeavesTheDataFileAlone) {
  // These 22 bytes could not even hold a digest, so a start that succeeds shows that the file was
  // not checked.
  Install("not a data file at all");
  GGlobal& global = Start(false);
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  EXPECT_EQ(cache().reads, 0);  // made, and never asked to read
  EXPECT_EQ(global.GetAppDataText().str(), "");
  EXPECT_EQ(global.GetAppDataInfo(), nullptr);
}

}  // namespace
