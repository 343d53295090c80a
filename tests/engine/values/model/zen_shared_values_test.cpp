// Values shared by holders of several threads (application and session
// scopes) are read by all of them at once: the text cache, equality,
// checksum and digest must neither race nor disturb each other. Run under
// the thread sanitizer (make sanitize SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/values/model/zen_item.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 500;

refptr<ZenItemData> MakeHash() {
  refptr<ZenItemData> hash = new ZenItemData();
  hash->SetHash();
  for (int i = 0; i < 20; ++i) {
    hash->SetHashItem(new ZenItem(i * 1.5, 2), GStr::Format("key%d", i));
  }
  ZenItem list;
  list.SetList();
  const ZenItem text("text");
  list.AddToList(&text, "t", true);
  hash->SetHashItem(new ZenItem(list), "list");
  return hash;
}

std::string Digest(const ZenItemData& value) {
  GMD5 digest;
  value.Dump(digest);
  return digest.HexDigest();
}

TEST(SharedValues, EightThreadsReadOneHashAndOneNumber) {
  const refptr<ZenItemData> hash = MakeHash();
  const refptr<ZenItemData> number = new ZenItemData(1.0 / 3, 9);
  const refptr<ZenItemData> equal_hash = MakeHash();  // built apart, equal content
  const std::string hash_digest = Digest(*equal_hash);
  const uint16_t hash_checksum = equal_hash->Checksum();

  std::atomic<int> failures{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const ZenItem my_hash(hash.get(), false), my_number(number.get(), false);
      const ZenItem other_hash(equal_hash.get(), false);
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        const bool ok = std::string(my_hash.GetString()) == "{hash(21/64)}" &&
                        std::string(my_number.GetString()) == "0.333333333" && my_hash.IsEqual(my_hash) &&
                        my_hash.IsEqual(other_hash) && my_number.IsEqual(my_number) &&
                        my_hash.GetValue()->Checksum() == hash_checksum &&
                        Digest(*my_hash.GetValue()) == hash_digest &&
                        std::string(my_hash.FindMember("list")->GetString()) == "(t => (string)text)";
        if (!ok) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
