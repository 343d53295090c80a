// The ZIP archive kit of the compression, store and temporary-file
// functions. Reading is libzip's (traditional PKWARE and AES decryption
// included); writing is our own small writer, since the libzip of Debian 12
// cannot encrypt the traditional way, the only way Info-ZIP's unzip and the
// Windows shell read: deflate, no ZIP64, names as given (the OEM code page),
// a password enciphers each entry with traditional PKWARE encryption.
//
// Failures keep the names of the archive kit the engine always had
// ("CreateZip", "ZipAdd", "CloseZip", "OpenZip", "GetZipItem", "UnzipItem")
// in W022's "zlibfunc", with the kit's code and text. The kit never gets a
// path: archives come and go as descriptors and bytes.
#pragma once

#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// W022 "Error in zlib-function $zlibfunc" with "errcode" and "error".
[[noreturn]] void RaiseKitError(const char* function, int code, const std::string& message);
// W022 for more bytes than `limit` from one inflating call.
[[noreturn]] void RaiseAboveLimit(const char* function, uint64_t limit);
// W022 "GetZipItem" for an archive of `count` entries, more than one call
// unpacks.
void RequireEntriesWithinLimit(int64_t count);

// The most bytes one value of gunzip or unzip may inflate to, and one
// extraction into files (rfs_unzip, tmpfile_unzip); the most entries
// (directories included) an archive may hold for one call of unzip,
// rfs_unzip or tmpfile_unzip, since the quota counts bytes, not files.
// Tests lower them.
struct ArchiveLimits {
  uint64_t per_value = 256ull << 20;
  uint64_t per_extraction = 1ull << 30;
  int64_t entries_per_call = 1000;
};
ArchiveLimits& Limits();

class ZipWriter {
 public:
  // Writes the archive to `fd` (not owned), from its current end.
  ZipWriter(int fd, std::string password);
  // Adds an entry of `bytes` named `name` (bytes as stored) with the
  // modification time `mtime` (seconds since 1970 UTC). 0, else the kit's
  // code (Message()).
  int Add(const std::string& name, std::string_view bytes, int64_t mtime);
  // Writes the central directory: the archive is complete. 0 or a code.
  int Close();
  std::string Message() const;

 private:
  struct Written {
    std::string name;
    uint32_t crc, compressed, size, offset;
    uint16_t time, date;
  };
  int Fail(int code);
  bool Put(const std::string& bytes);
  void PutEntryFields(std::string& out, const Written& entry) const;

  int fd_;
  std::string password_;
  uint64_t offset_ = 0;
  std::vector<Written> entries_;
  int last_ = 0;
};

// An entry as the reader lists it.
struct ZipItem {
  uint64_t index = 0;
  std::string name;  // engine text: from the OEM code page, or UTF-8 when the entry says so
  bool directory = false;
  int64_t mtime = 0;           // seconds since 1970 UTC
  int64_t compressed = 0;
  int64_t uncompressed = -1;  // -1 when not recorded
};

class ZipReader {
 public:
  // An archive held in `bytes` (which must outlive the reader), or in the
  // file of `fd` (taken over, also on failure); `password` null for none.
  // Null with the kit's text in `message` on failure.
  static std::unique_ptr<ZipReader> FromBytes(std::string_view bytes, const char* password, std::string& message);
  static std::unique_ptr<ZipReader> FromDescriptor(int fd, const char* password, std::string& message);
  ~ZipReader();

  // The number of entries; -1 on failure.
  int64_t Count();
  // The entry at `index`; 0 or a code.
  int Item(uint64_t index, ZipItem& item);
  // Inflates the entry into `sink`, never more than it declares and never
  // more than `limit` bytes (RaiseAboveLimit with `function` then). 0 or a code.
  int Extract(uint64_t index, uint64_t limit, const char* function,
              const std::function<bool(const char* bytes, size_t length)>& sink);
  std::string Message();

 private:
  explicit ZipReader(zip_t* archive) : archive_(archive) {}
  static std::unique_ptr<ZipReader> Opened(zip_t* archive, const char* password);
  zip_t* archive_;
  std::string last_;
};

// All bytes of the file of `fd`, from its start.
std::string ReadWhole(int fd);

// The text of a libzip code.
std::string KitText(int code);

// Entry names: engine text to the OEM code page and back.
std::string ToOem(std::string_view text);
std::string FromOem(std::string_view bytes);

// Refuses an entry name that would lead out of the directory it is
// extracted to: R004 for a ".." component, R003 for a leading separator, a
// drive letter or a doubled separator, S034 for a control character; "path"
// the name.
void CheckEntryName(const std::string& name);

}  // namespace archive
