// Reading back a response body as the client would: chunked framing taken
// apart with its sizes, end and trailers checked, and gzip undone.
#pragma once

#include <string>

// The body of a chunked transfer: each "<hex size>\r\n<bytes>\r\n", then
// "0\r\n", the trailer lines and "\r\n". A framing fault is a test failure
// (ADD_FAILURE) and ends the decoding. `trailers` (optional) gets the
// trailer lines, each with its CR LF.
std::string Dechunk(const std::string& framed, std::string* trailers = nullptr);

// The bytes inside one gzip stream; a damaged stream is a test failure.
std::string Gunzip(const std::string& compressed);
