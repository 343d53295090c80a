/*
 * Undoes the two layers a response body can arrive in, chunked framing and gzip, so a test can
 * compare plain bytes. For a body with both, call Dechunk first and hand its result to Gunzip.
 * Faults are recorded as non-fatal test failures, and what was decoded before the fault is still
 * returned.
 */
#include "tests/fakes/http_body_decoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

std::string Dechunk(const std::string& framed, std::string* trailers) {
  std::string body;
  size_t at = 0;
  for (;;) {
    const size_t line_end = framed.find("\r\n", at);
    if (line_end == std::string::npos) {
      ADD_FAILURE() << "chunk size line without CR LF at " << at;
      return body;
    }
    const std::string size_text = framed.substr(at, line_end - at);
    char* end = nullptr;
    const unsigned long size = std::strtoul(size_text.c_str(), &end, 16);
    // strtoul must stop at the end of the text, so a chunk extension such as "5;x=1" counts as a
    // bad size here.
    if (size_text.empty() || *end != '\0') {
      ADD_FAILURE() << "bad chunk size '" << size_text << "' at " << at;
      return body;
    }
    at = line_end + 2;
    if (size == 0) break;
    if (framed.size() < at + size + 2 || framed.compare(at + size, 2, "\r\n") != 0) {
      ADD_FAILURE() << "chunk of " << size << " bytes at " << at << " is short or not ended by CR LF";
      return body;
    }
    body.append(framed, at, size);
    at += size + 2;
  }
  // Without trailers the empty line stands right at `at`. With "A: b\r\n\r\n" there, end is at +
  // 4, trailers get the 6 bytes "A: b\r\n" and finish is at + 8.
  const size_t end = framed.find("\r\n", at) == at ? at : framed.find("\r\n\r\n", at);
  if (end == std::string::npos) {
    ADD_FAILURE() << "no empty line after the last chunk";
    return body;
  }
  if (trailers) *trailers = end == at ? std::string() : framed.substr(at, end + 2 - at);
  const size_t finish = end == at ? at + 2 : end + 4;
  if (finish != framed.size()) ADD_FAILURE() << framed.size() - finish << " bytes after the chunked body";
  return body;
}

std::string Gunzip(const std::string& compressed) {
  z_stream stream{};
  // Adding 16 makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    ADD_FAILURE() << "inflateInit2 failed";
    return std::string();
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  // Truncated input ends the loop with Z_BUF_ERROR, as inflate can make no progress, and is
  // reported below.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  if (result != Z_STREAM_END) ADD_FAILURE() << "gzip stream not complete: " << result;
  if (stream.avail_in != 0) ADD_FAILURE() << stream.avail_in << " bytes after the gzip stream";
  inflateEnd(&stream);
  return out;
}
