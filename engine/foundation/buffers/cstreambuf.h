// cstreambuf: a std::streambuf over a file descriptor that can switch, in the
// middle of a file, from plain reading to reading through a descrambler and
// then through zlib's inflate. The reader of packaged application data files
// reads the plain header lines, feeds key material with AddKey, then switches
// with StartDecipher and StartInflate; each switch takes effect exactly after
// the last byte the reader consumed, although the buffer read up to 8 KB
// further: the switch first gives the unread bytes back to the file (lseek).
//
// The file form it reads (data_file_writer.h produces it):
//   plain bytes | from StartDecipher on: every byte XORed with the key stream
//   | from StartInflate on: those descrambled bytes form one zlib stream (RFC
//   1950), whose inflated bytes are what the reader sees.
// The key stream, fixed for all files ever written (key_stream.h): D = MD5 of
// the key material fed with AddKey; block n = MD5(D, n as 8 bytes little-
// endian); the i-th byte read after StartDecipher (from 0) is XORed with byte
// i mod 16 of block i div 16. Bytes given back to the file take their key
// bytes with them: they meet the same key bytes when read again.
//
// While inflating, reading ends at the end of the zlib stream; the file bytes
// behind it are given back by sync (and so by Close) and read plain after
// Close. A damaged or cut zlib stream raises W001 "err==Z_OK ||
// err==Z_STREAM_END" at "cstream", and so does an inflate step that makes no
// progress, so a bad file never loops; GetInflateError then tells which
// zlib error it was, for a reader that reports a damaged file as such. Writing passes bytes to the file
// unchanged. Read, write and seek failures raise W017 (descriptor_io.h).
//
// The C++ library turns an exception from a stream buffer into badbit and
// drops it unless the stream asks for it: read through a std::istream with
// exceptions(std::ios::badbit) set, so that W001 and W017 reach the caller.
//
// The descriptor stays open: its owner closes it. One thread at a time.
#pragma once

#include <zlib.h>

#include <memory>
#include <optional>
#include <streambuf>
#include <string>

#include "engine/foundation/buffers/key_stream.h"
#include "engine/foundation/codecs/gmd5.h"

class cstreambuf : public std::streambuf {
 public:
  static constexpr int kBufferSize = 8192;

  explicit cstreambuf(int fd);
  // Gives unread input back and writes pending output; a failure there has
  // been reported to the error log and goes no further.
  ~cstreambuf() override;
  cstreambuf(const cstreambuf&) = delete;
  cstreambuf& operator=(const cstreambuf&) = delete;

  // Feeds `length` bytes of `text` (-1: up to the NUL) into the key digest.
  void AddKey(const char* text, int length = -1);
  // From the next unread byte on, bytes from the file are descrambled with a
  // key stream derived from the key digest.
  void StartDecipher();
  // From the next unread byte on, bytes from the file (descrambled when that
  // is on) are one zlib stream, inflated.
  void StartInflate();
  // Ends descrambling and inflating after the last byte consumed from the
  // file and resets the key digest; reading goes on plain.
  void Close();

  // The zlib result of the inflate step that failed (Z_BUF_ERROR for one
  // that made no progress) and zlib's message, or a text of our own when it
  // gave none; Z_OK and "" while none failed.
  int GetInflateError() const { return inflate_error_; }
  const std::string& GetInflateMessage() const { return inflate_message_; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type ch) override;
  // Writes pending output, then gives unread file bytes back to the file.
  int sync() override;

 private:
  // Fills the get area; false at the end of the file (or of the zlib stream).
  bool FillBuffer();
  bool FillPlain();
  bool FillInflated();
  // Reads what fits into the file-side buffer and descrambles it.
  void ReadFileSide();
  void FlushBuffer();
  // Gives the file bytes read but not consumed back to the file.
  void GiveBackInput();
  void EndInflate();

  int fd_;
  // Bytes read from the file and not yet passed on (only while inflating).
  std::unique_ptr<char[]> file_buffer_;
  size_t file_count_ = 0;
  // The get area while reading.
  std::unique_ptr<char[]> user_buffer_;
  // The put area while writing, made on the first write.
  std::unique_ptr<char[]> put_buffer_;

  GMD5 key_digest_;
  std::optional<KeyStream> key_stream_;  // set while descrambling
  bool inflating_ = false;
  bool stream_ended_ = false;  // the zlib stream is complete
  z_stream zstream_{};
  int inflate_error_ = Z_OK;
  std::string inflate_message_;
};
