// Equality, checksum and digest text of values. Each walks lists and hashes
// on its own (ForEach), so shared values can be compared and digested by
// several threads at once.
#include <cstring>
#include <typeinfo>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/regexp/zen_regexp.h"

namespace {

// Used by ChecksumOf for an element without holder or value, so that it still takes part in the
// sum of its list or hash.
constexpr uint16_t kNoValueChecksum = 0xB01F;

bool ItemsEqual(const ZenItem* a, const ZenItem* b) {
  // A missing element equals only another missing one.
  if (!a || !b) return a == b;
  return a->IsEqual(*b);
}

bool HashesEqual(const ZenHash& a, const ZenHash& b) {
  // With equal counts and unique keys, looking up a's keys in b is enough: {a, b} against {a, c}
  // fails at b, with no second pass from b to a.
  if (a.GetCount() != b.GetCount()) return false;
  bool equal = true;
  a.ForEach([&](const GVarNode& node) {
    // ForEach is not stopped from here, so after the first difference the remaining visits return
    // at once and cannot set `equal` back to true.
    if (!equal) return;
    const GVarNode* match = b.Find(node.GetName().view());
    equal = match && ItemsEqual(node.GetItem().get(), match->GetItem().get());
  });
  return equal;
}

bool TextsEqual(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

// The two 16-bit words at the start of a double's little-endian bytes.
uint16_t DoubleWords(double value) {
  unsigned char bytes[sizeof(double)];
  std::memcpy(bytes, &value, sizeof(bytes));
  // Only the first four bytes count. 0.1 starts with 9A 99 99 99, giving 0x999A ^ 0x9999 = 3; 1.0
  // starts with four zero bytes and gives 0.
  return static_cast<uint16_t>((bytes[0] | bytes[1] << 8) ^ (bytes[2] | bytes[3] << 8));
}

uint16_t HashText(const GStr& text) { return HashMemory16(text.c_str(), text.GetLength()); }

uint16_t ChecksumOf(const ZenItem* item) {
  const ZenItemData* value = item ? item->GetValue() : nullptr;
  return value ? value->Checksum() : kNoValueChecksum;
}

void DumpItem(const ZenItem* item, GMD5& digest) {
  // An element without value adds nothing to the digest.
  if (item && item->GetValue()) item->GetValue()->Dump(digest);
}

// No length is passed, so the text must end with a NUL. Content that may hold zero bytes has to go
// to Update with its length, as binaries do.
void Feed(GMD5& digest, const char* text) { digest.Update(text, -1); }

}  // namespace

// Precision, encoded mark and span are not compared: 1.5 with precision 2 equals 1.5 with
// precision 9. Checksum does mix them in, so equal values can have different checksums.
bool ZenItemData::IsEqual(const ZenItemData& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case ZEN_BOOL: return payload_.boolean == other.payload_.boolean;
    case ZEN_NUMBER: return payload_.number == other.payload_.number;
    case ZEN_STRING: return TextsEqual(payload_.text, other.payload_.text);
    case ZEN_DATETIME: return GDateTime::Compare(*payload_.date, *other.payload_.date) == 0;
    case ZEN_LIST: {
      const ZenList& a = *payload_.list;
      const ZenList& b = *other.payload_.list;
      if (a.GetCount() != b.GetCount()) return false;
      // Elements are compared by position, so the same elements in another order make a different
      // list.
      for (int i = 0; i < a.GetCount(); ++i) {
        if (!ItemsEqual(a.GetItem(i).get(), b.GetItem(i).get())) return false;
      }
      return true;
    }
    case ZEN_BINARY:
      // Equal lengths are checked first, as memcmp reads that many bytes from both. An empty
      // binary may have no array, so it is not passed on.
      return binary_length_ == other.binary_length_ &&
             (binary_length_ == 0 ||
              std::memcmp(payload_.binary, other.payload_.binary, static_cast<size_t>(binary_length_)) == 0);
    case ZEN_OBJECT: {
      const ZenObj* a = payload_.object;
      const ZenObj* b = other.payload_.object;
      if (!a || !b) return a == b;
      // typeid looks at the class of the object itself and needs non-null pointers, hence the test
      // above. IsEqual is then called only between objects of the same class.
      return typeid(*a) == typeid(*b) && a->IsEqual(*b);
    }
    case ZEN_HASH: return HashesEqual(*payload_.hash, *other.payload_.hash);
    case ZEN_REGEXP:
      return payload_.regexp->GetPattern() == other.payload_.regexp->GetPattern() &&
             payload_.regexp->GetFlags() == other.payload_.regexp->GetFlags();
    default: return true;  // undef, identifier
  }
}

uint16_t ZenItemData::Checksum() const {
  // Start and end offsets take part, the source line does not. A fresh undef value has both
  // offsets at -1: 0x00CD ^ -131 ^ -73 = 7. The cast keeps the low 16 bits.
  uint16_t sum = static_cast<uint16_t>((encoded_ ? 0xAB00 : 0x00CD) ^ (precision_ * 997) ^ (GetSourceEnd() * 131) ^
                                       (GetSourceStart() * 73) ^ (type_ * 3581));
  switch (type_) {
    case ZEN_BOOL: sum ^= payload_.boolean ? 0x1100 : 0x0011; break;
    case ZEN_NUMBER: sum ^= DoubleWords(payload_.number); break;
    // Measured up to the NUL, so spare room in the array does not change the sum.
    case ZEN_STRING: sum ^= HashMemory16(payload_.text, static_cast<int>(std::strlen(payload_.text))); break;
    case ZEN_DATETIME: sum ^= DoubleWords(payload_.date->ToDouble()); break;
    case ZEN_LIST:
      // XOR makes the sum independent of the order of the elements, unlike IsEqual.
      for (int i = 0; i < payload_.list->GetCount(); ++i) sum ^= ChecksumOf(payload_.list->GetItem(i).get());
      break;
    case ZEN_BINARY: sum ^= HashMemory16(payload_.binary, binary_length_); break;  // no array: 0xDEAD
    case ZEN_OBJECT:
      // The type name stands for the object; its content does not enter the sum.
      if (payload_.object) sum ^= HashText(payload_.object->GetObjType());
      break;
    case ZEN_HASH:
      // The order in which ForEach visits the entries does not matter here, and the keys are not
      // mixed in.
      payload_.hash->ForEach([&sum](const GVarNode& node) { sum ^= ChecksumOf(node.GetItem().get()); });
      break;
    case ZEN_REGEXP: sum ^= HashText(payload_.regexp->GetPattern()) ^ HashText(payload_.regexp->GetFlags()); break;
    default: break;
  }
  return sum;
}

void ZenItemData::Dump(GMD5& digest) const {
  switch (type_) {
    case ZEN_BOOL: Feed(digest, payload_.boolean ? "(bool)true" : "(bool)false"); break;
    // Fifteen decimals whatever the value's precision, so values that differ only in precision
    // feed the same text.
    case ZEN_NUMBER: Feed(digest, GStr::Format("(number)%.15f", payload_.number)); break;
    case ZEN_STRING:
      Feed(digest, "(string)'");
      Feed(digest, payload_.text);
      Feed(digest, "'");
      break;
    case ZEN_DATETIME: Feed(digest, "(datetime)" + payload_.date->Format()); break;
    case ZEN_LIST:
      Feed(digest, "(list)(");
      // Elements follow each other without separator, each starting with its own type: true and
      // "a" give (list)((bool)true(string)'a').
      for (int i = 0; i < payload_.list->GetCount(); ++i) DumpItem(payload_.list->GetItem(i).get(), digest);
      Feed(digest, ")");
      break;
    case ZEN_BINARY:
      Feed(digest, "(binary)'");
      // Raw bytes with an explicit length, so zero bytes inside the binary are digested too.
      if (binary_length_ > 0) digest.Update(reinterpret_cast<const char*>(payload_.binary), binary_length_);
      Feed(digest, "'");
      break;
    case ZEN_OBJECT:
      Feed(digest, "(object)");
      if (!payload_.object) {
        Feed(digest, "NULL");
      } else {
        // An object is represented by its type and name, not by its content.
        Feed(digest, payload_.object->GetObjType() + "::" + payload_.object->GetName());
      }
      break;
    case ZEN_HASH:
      Feed(digest, "(hash){");
      // Each key stands directly before its value, as in (hash){a(bool)true}. The text follows the
      // order of ForEach, so hashes that IsEqual finds equal can still feed different text.
      payload_.hash->ForEach([&digest](const GVarNode& node) {
        digest.Update(node.GetName().c_str(), node.GetName().GetLength());
        DumpItem(node.GetItem().get(), digest);
      });
      Feed(digest, "}");
      break;
    case ZEN_REGEXP:
      Feed(digest, "(regexp)~/" + payload_.regexp->GetPattern() + "/" + payload_.regexp->GetFlags());
      break;
    default: break;  // undef, identifier: nothing
  }
}
