/*
 * Reads ZIP archives through libzip, from bytes in memory or from a descriptor. FromBytes and
 * FromDescriptor open the archive and pass it to Opened, which sets the password and wraps the
 * handle in a reader. Item then describes an entry and Extract streams its content into the
 * caller's sink. When looking up, opening or reading an entry's data fails, the text is kept in
 * last_ for Message. KitText and ReadWhole also serve the writing side.
 */
#include <unistd.h>

#include <cerrno>

#include <cstring>

#include "engine/funcs/compression/zip_kit.h"
#include "platform/text/codepage.h"

namespace archive {
namespace {

bool IsAscii(const char* text) {
  for (; *text; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}


}  // namespace

// The password is set before any entry can be opened; libzip uses it for encrypted entries opened
// without one of their own.
std::unique_ptr<ZipReader> ZipReader::Opened(zip_t* archive, const char* password) {
  if (password) zip_set_default_password(archive, password);
  return std::unique_ptr<ZipReader>(new ZipReader(archive));
}

std::string KitText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied before zip_error_fini, which may free the text.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::unique_ptr<ZipReader> ZipReader::FromBytes(std::string_view bytes, const char* password, std::string& message) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which remains the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    message = zip_error_strerror(&error);
    // A successful open hands the source over to the archive. After a failed one it is still ours
    // to free.
    if (source) zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive ? Opened(archive, password) : nullptr;
}

std::unique_ptr<ZipReader> ZipReader::FromDescriptor(int fd, const char* password, std::string& message) {
  int code = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (!archive) {
    // zip_fdopen takes the descriptor over only on success, so it is closed here to keep the
    // promise that it is taken over in both cases.
    close(fd);
    message = KitText(code);
    return nullptr;
  }
  return Opened(archive, password);
}

// Discarding closes the archive without writing anything back.
ZipReader::~ZipReader() { zip_discard(archive_); }

int64_t ZipReader::Count() { return zip_get_num_entries(archive_, 0); }

int ZipReader::Item(uint64_t index, ZipItem& item) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &stat) != 0) {
    last_ = zip_error_strerror(zip_get_error(archive_));
    return zip_error_code_zip(zip_get_error(archive_));
  }
  const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(archive_, index, ZIP_FL_ENC_STRICT);
  if (!raw || !strict) return zip_error_code_zip(zip_get_error(archive_));
  // A name libzip leaves as it is under the strict reading is flagged UTF-8
  // (or plain ASCII); any other is in the OEM code page.
  if (!IsAscii(raw) && std::strcmp(raw, strict) == 0) {
    item.name = platform::Utf8ToCp1252(raw);
  } else {
    item.name = FromOem(raw);
  }
  item.index = index;
  item.directory = item.name.ends_with('/') || item.name.ends_with('\\');
  item.mtime = (stat.valid & ZIP_STAT_MTIME) ? static_cast<int64_t>(stat.mtime) : 0;
  item.compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? static_cast<int64_t>(stat.comp_size) : 0;
  // A field of `stat` means something only when its valid bit is set. The -1 keeps an unknown size
  // apart from an empty file, and Unzip skips such entries.
  item.uncompressed = (stat.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(stat.size) : -1;
  return 0;
}

int ZipReader::Extract(uint64_t index, uint64_t limit, const char* function,
                       const std::function<bool(const char* bytes, size_t length)>& sink) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, 0, &stat) != 0) {
    last_ = zip_error_strerror(zip_get_error(archive_));
    return zip_error_code_zip(zip_get_error(archive_));
  }
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) {
    last_ = zip_error_strerror(zip_get_error(archive_));
    return zip_error_code_zip(zip_get_error(archive_));
  }
  char buffer[65536];
  uint64_t produced = 0;
  int result = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      last_ = zip_error_strerror(zip_file_get_error(file));
      result = zip_error_code_zip(zip_file_get_error(file));
      break;
    }
    if (got == 0) break;
    produced += static_cast<uint64_t>(got);
    // Tested before the sink is called, so the sink gets no piece that goes beyond the declared
    // size. With 70000 declared, a first piece of 65536 passes; a second of 10000 makes 75536 and
    // ends with ZIP_ER_INCONS.
    if ((stat.valid & ZIP_STAT_SIZE) && produced > stat.size) {
      last_ = KitText(ZIP_ER_INCONS);
      result = ZIP_ER_INCONS;
      break;
    }
    if (produced > limit) {
      // Closed by hand, because RaiseAboveLimit throws past the zip_fclose below.
      zip_fclose(file);
      RaiseAboveLimit(function, limit);
    }
    // A sink that returns false stops the extraction, and the caller sees a write error.
    if (!sink(buffer, static_cast<size_t>(got))) {
      last_ = KitText(ZIP_ER_WRITE);
      result = ZIP_ER_WRITE;
      break;
    }
  }
  zip_fclose(file);
  return result;
}

std::string ZipReader::Message() { return last_; }

// pread leaves the descriptor's position alone, so this works right after writing to it. Short
// reads are normal: `at` advances by what came, and an interrupted read is repeated.
std::string ReadWhole(int fd) {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  return bytes;
}

}  // namespace archive
