/*
 * The tests scramble secrets into a printable text framed by "&[" and "]" and read them back. Each
 * result depends on a key, an optional extra key of the caller and a prefix that is stored in
 * front of the scrambled bytes. Most tests let the code choose the prefix and check the round
 * trip; one passes a fixed prefix and compares exact texts. Calls without an explicit key take it
 * from the default registry store.
 */
#include "engine/foundation/registry/secret_scramble.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"

namespace {

// A fixed prefix makes the output repeatable. Six bytes fill exactly eight base64 characters, so
// the frozen texts below share their first eight.
const unsigned char kPrefix[kScramblePrefixSize] = {1, 2, 3, 4, 5, 6};

// The lengths lie on both sides of the 16 bytes of a digest, with one secret of exactly 16 and one
// with bytes above 127. The result must hold no newline, since it is stored as a single line of
// text.
TEST(SecretScrambleTest, ScrambledSecretsReadBack) {
  for (const char* secret : {"", "x", "pass word", "sixteen-bytes-ok", "a much longer secret of more than one digest", "\xe4\xf6\xfc\x80"}) {
    for (const char* extra : {static_cast<const char*>(nullptr), "", "caller key"}) {
      const GStr scrambled = ScrambleSecret(secret, extra);
      EXPECT_EQ(scrambled.Left(2), "&[");
      EXPECT_EQ(scrambled[scrambled.GetLength() - 1], ']');
      EXPECT_EQ(scrambled.Find('\n'), -1);
      EXPECT_EQ(UnscrambleSecret(scrambled, extra), secret) << secret << " / " << (extra ? extra : "(null)");
    }
  }
}

// The same secret gives another text each time because the prefix changes, so scrambled texts
// cannot be compared to find out whether two secrets are equal.
TEST(SecretScrambleTest, EachScramblingDiffers) {
  const GStr first = ScrambleSecret("secret", nullptr);
  const GStr second = ScrambleSecret("secret", nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(UnscrambleSecret(first, nullptr), "secret");
  EXPECT_EQ(UnscrambleSecret(second, nullptr), "secret");
}

// Text that is not framed, or holds fewer than eight characters in its frame, is taken as a secret
// stored in the clear and returned unchanged. "&[AAAAAAA]" has seven, one short of what the prefix
// alone needs.
TEST(SecretScrambleTest, UnframedOrShortTextPassesThrough) {
  for (const char* text : {"", "plain password", "&[]", "&[QUJD]", "&[AAAAAAAA", "AAAAAAAAAA]", "[&AAAAAAAA]", "&[AAAAAAA]"}) {
    EXPECT_EQ(UnscrambleSecret(text, nullptr), text) << text;
  }
  EXPECT_EQ(UnscrambleSecret(nullptr, nullptr), "");
}

// Once the frame and the length fit, the text counts as scrambled, and a decoding failure gives an
// empty secret rather than the raw text. In the last case four characters decode to three bytes,
// while the prefix takes six.
TEST(SecretScrambleTest, UndecodableFramedTextGivesAnEmptySecret) {
  EXPECT_EQ(UnscrambleSecret("&[AAAAAAAAA]", nullptr), "") << "characters pending without padding";
  EXPECT_EQ(UnscrambleSecret("&[AAAAA=AAA]", nullptr), "") << "a lone character before '='";
  EXPECT_EQ(UnscrambleSecret("&[AAAA....]", nullptr), "") << "fewer bytes than the prefix";
}

TEST(SecretScrambleTest, AWrongKeyGivesAWrongSecret) {
  const char* secret = "a secret longer than sixteen bytes";
  const GStr with_key = ScrambleSecret(secret, "k1");
  EXPECT_NE(UnscrambleSecret(with_key, nullptr), secret);
  EXPECT_NE(UnscrambleSecret(with_key, "k2"), secret);
  EXPECT_EQ(UnscrambleSecret(with_key, "k1"), secret);

  // Here the main key differs and the extra key is null on both sides, so the main key alone must
  // be enough to change the result.
  const GStr other_installation = ScrambleSecretWithKey("another key material", secret, nullptr);
  EXPECT_NE(UnscrambleSecret(other_installation, nullptr), secret);
  EXPECT_EQ(UnscrambleSecretWithKey("another key material", other_installation, nullptr), secret);
}

// Stored values depend on this exact algorithm and default key: a change here
// makes every secret already stored unreadable. The values are those that
// scramble_reference.py (next to this test) computes on its own.
TEST(SecretScrambleTest, AlgorithmIsFrozen) {
  EXPECT_STREQ(kDefaultScrambleKey, "Tuvik Software Kestro stored secret 2026");
  // Six bytes of prefix and six of secret make twelve, which is sixteen base64 characters without
  // padding. The next case has 6 + 34 = 40 bytes and so ends in two padding signs.
  EXPECT_EQ(ScrambleSecretWithKey(kDefaultScrambleKey, "secret", nullptr, kPrefix), "&[AQIDBAUGqBfcxS3p]");
  EXPECT_EQ(ScrambleSecretWithKey(kDefaultScrambleKey, "a secret longer than sixteen bytes", "key", kPrefix),
            "&[AQIDBAUGYP9S5FwYvRlS2Nd5HJK7+wS2AckoDqLmvhQI3OAdPIAw9Q==]");
  // 40 bytes: the keyed chain runs over a digest length and a half.
  EXPECT_EQ(ScrambleSecretWithKey(kDefaultScrambleKey, "forty bytes of plain text, for the chain",
                                  "quick_{in|out}cipher fixed pass", kPrefix),
            "&[AQIDBAUGYgYkZ4NfaXLHcbYGTgcHZB5Gf0r3TnqNK/Qsq/2Y2R8gXF1N1h+Big==]");
}

TEST(SecretScrambleTest, TheKeyComesFromTheSettingWithTheDefaultAsFallback) {
  // Runs a check against a store of its own, with the given lines placed below the product's key.
  // The default is reset after the check, before the store and its directory are destroyed.
  const auto with_store = [](const std::string& values, auto check) {
    TempDir dir;
    platform::RegistryPaths paths;
    paths.config = dir.Write("config.reg", "Windows Registry Editor Version 5.00\n"
                                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software]\n" + values);
    paths.config_dir.clear();
    paths.state = dir / "state.reg";
    platform::RegistryStore store(paths);
    platform::RegistryStore::SetDefault(&store);
    check();
    platform::RegistryStore::SetDefault(nullptr);
  };
  with_store("", [] { EXPECT_EQ(GetScrambleKey(), kDefaultScrambleKey); });
  // A setting that is present but empty counts as not set.
  with_store("\"ScrambleKey\"=\"\"\n", [] { EXPECT_EQ(GetScrambleKey(), kDefaultScrambleKey); });
  with_store("\"ScrambleKey\"=\"site key\"\n", [] {
    EXPECT_EQ(GetScrambleKey(), "site key");
    const GStr scrambled = ScrambleSecret("pw", nullptr);
    EXPECT_EQ(UnscrambleSecret(scrambled, nullptr), "pw");
    // Reading back with the key given explicitly proves that ScrambleSecret used the setting; a
    // round trip alone would also succeed with the default key.
    EXPECT_EQ(UnscrambleSecretWithKey("site key", scrambled, nullptr), "pw");
    EXPECT_NE(UnscrambleSecretWithKey(kDefaultScrambleKey, scrambled, nullptr), "pw");
  });
}

}  // namespace
