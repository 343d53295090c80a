/*
 * Writes a ZIP archive to a descriptor in one forward pass. Add compresses an entry, enciphers it
 * when there is a password, writes local header, name and data, and notes the entry in entries_.
 * Close turns those notes into the central directory and the end record, so it must follow the
 * last Add. offset_ counts the bytes written so far and gives the positions that the directory
 * refers to. Failures pass through Fail, whose code Message turns into text.
 */
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>

#include "engine/funcs/compression/zip_kit.h"
#include "platform/threads/random_number.h"

namespace archive {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kEncrypted = 1;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kArchiveAttribute = 0x20;
constexpr int kEncryptionHeader = 12;

// Low byte first, as the format wants: 0x1234 is written as 34 12.
void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

// MS-DOS time and date of the local time; 1980-01-01 for anything earlier.
void DosTime(int64_t seconds, uint16_t& time, uint16_t& date) {
  const time_t instant = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&instant, &local) == nullptr || local.tm_year < 80) {
    time = 0;
    // Month 1 and day 1 of year 0, which is 1980. A plain 0 would have no valid month or day.
    date = (1 << 5) | 1;
    return;
  }
  // 2107 is the last year that seven bits counted from 1980 can hold.
  if (local.tm_year > 207) local.tm_year = 207;
  // Seconds are stored halved, so odd ones lose one: 13:45:31 gives 13, 45 and 15, together 28079.
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// Traditional PKWARE encryption (APPNOTE 6.1).
class PkwareCipher {
 public:
  // The password brings the keys to their starting state. They change with each byte enciphered,
  // so every entry needs a new cipher.
  explicit PkwareCipher(const std::string& password) {
    for (const char c : password) Update(static_cast<uint8_t>(c));
  }
  void Encrypt(std::string& bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) {
      const uint8_t plain = static_cast<uint8_t>(bytes[i]);
      const uint16_t temp = static_cast<uint16_t>((keys_[2] & 0xFFFF) | 2);
      // In 32 unsigned bits: the product of two 16-bit values overflows an int.
      const uint32_t product = uint32_t{temp} * (uint32_t{temp} ^ 1u);
      bytes[i] = static_cast<char>(plain ^ static_cast<uint8_t>(product >> 8));
      // The keys advance with the plain byte, after it was enciphered. A reader has that byte only
      // once it has deciphered it, and so stays in step.
      Update(plain);
    }
  }

 private:
  static uint32_t Crc(uint32_t crc, uint8_t byte) { return get_crc_table()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }
  void Update(uint8_t byte) {
    keys_[0] = Crc(keys_[0], byte);
    // Each key feeds the next, so the order of the three lines matters. The product is meant to
    // wrap at 32 bits.
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  uint32_t keys_[3] = {305419896, 591751049, 878082192};
};

// Appends to `out`, which keeps an encryption header that is already there in front of the data.
bool Deflate(std::string_view bytes, std::string& out) {
  z_stream stream{};
  // Negative window bits give raw deflate data, without the zlib header that a ZIP entry must not
  // have.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const size_t start = out.size();
  // With room for deflateBound bytes a single deflate call can finish; the unused rest is cut off
  // afterwards.
  out.resize(start + deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  stream.avail_out = static_cast<uInt>(out.size() - start);
  const int result = deflate(&stream, Z_FINISH);
  out.resize(start + stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

ZipWriter::ZipWriter(int fd, std::string password) : fd_(fd), password_(std::move(password)) {}

int ZipWriter::Fail(int code) {
  last_ = code;
  return code;
}

bool ZipWriter::Put(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  // Counted only when everything is written. After a failed write the count may no longer match
  // the file, so the archive cannot be continued.
  offset_ += bytes.size();
  return true;
}

int ZipWriter::Add(const std::string& name, std::string_view bytes, int64_t mtime) {
  if (name.empty() || name.size() > 0xFFFF) return Fail(ZIP_ER_INVAL);
  // The end record counts entries in 16 bits and sizes have 32 bits, with room kept for the
  // encryption header. These checks come before any write, so a refused entry leaves the file as
  // it was.
  if (entries_.size() >= 0xFFFF || bytes.size() >= 0xFFFFFFFFull - kEncryptionHeader) return Fail(ZIP_ER_INVAL);
  // CRC and size are those of the plain bytes, before compression and encryption.
  Written entry{name, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                  static_cast<uInt>(bytes.size()))),
                0, static_cast<uint32_t>(bytes.size()), 0, 0, 0};
  DosTime(mtime, entry.time, entry.date);
  std::string data;
  if (!password_.empty()) {
    for (int i = 0; i < kEncryptionHeader - 1; ++i) data += static_cast<char>(platform::RandomNumber() & 0xFF);
    data += static_cast<char>(entry.crc >> 24);  // the check byte readers test the password with
  }
  if (!Deflate(bytes, data)) return Fail(ZIP_ER_INTERNAL);
  // Header and data are enciphered in one run, because the keys carry on from one into the other.
  if (!password_.empty()) PkwareCipher(password_).Encrypt(data, 0);
  // 30 is the local header without its name: 4 bytes of signature and 26 from PutEntryFields.
  if (offset_ + data.size() + name.size() + 30 > 0xFFFFFFFFull) return Fail(ZIP_ER_INVAL);
  entry.compressed = static_cast<uint32_t>(data.size());
  // Taken before Put moves offset_, so it points at the local header.
  entry.offset = static_cast<uint32_t>(offset_);
  std::string header;
  Put32(header, kLocalHeader);
  PutEntryFields(header, entry);
  header += name;
  if (!Put(header) || !Put(data)) return Fail(ZIP_ER_WRITE);
  // Noted only after both writes succeeded, so the directory lists no entry that failed.
  entries_.push_back(std::move(entry));
  return 0;
}

// The fields local and central headers share, from "version needed" to the
// length of the (empty) extra field.
void ZipWriter::PutEntryFields(std::string& out, const Written& entry) const {
  Put16(out, kVersion);
  Put16(out, password_.empty() ? 0 : kEncrypted);
  Put16(out, kDeflated);
  Put16(out, entry.time);
  Put16(out, entry.date);
  Put32(out, entry.crc);
  Put32(out, entry.compressed);
  Put32(out, entry.size);
  Put16(out, static_cast<uint16_t>(entry.name.size()));
  Put16(out, 0);
}

// With no entries this writes just the end record of 22 bytes.
int ZipWriter::Close() {
  std::string directory;
  for (const Written& entry : entries_) {
    Put32(directory, kCentralHeader);
    Put16(directory, kVersion);  // made by MS-DOS
    PutEntryFields(directory, entry);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, kArchiveAttribute);
    Put32(directory, entry.offset);
    directory += entry.name;
  }
  if (offset_ + directory.size() > 0xFFFFFFFFull) return Fail(ZIP_ER_INVAL);
  // Start and size are fixed before the end record joins the same string. One entry "a.txt" with
  // 10 compressed bytes gives start 45 (30 + 5 + 10) and size 51 (46 + 5).
  const uint32_t start = static_cast<uint32_t>(offset_);
  const uint32_t size = static_cast<uint32_t>(directory.size());
  Put32(directory, kEndOfDirectory);
  Put16(directory, 0);
  Put16(directory, 0);
  // The count stands twice, for this disk and for the whole archive, which are the same here.
  Put16(directory, static_cast<uint16_t>(entries_.size()));
  Put16(directory, static_cast<uint16_t>(entries_.size()));
  Put32(directory, size);
  Put32(directory, start);
  Put16(directory, 0);
  if (!Put(directory)) return Fail(ZIP_ER_WRITE);
  return 0;
}

std::string ZipWriter::Message() const { return KitText(last_); }

}  // namespace archive
