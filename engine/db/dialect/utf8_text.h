// Text between the engine's code page (1252) and UTF-8, for a database that
// stores UTF-8 behind a driver that passes bytes through (SqlDialect::utf8_text).
//
// A character 1252 lacks reads as '?', and so does a byte sequence that is
// not UTF-8; nothing is dropped. Text of ASCII only is the same in both and
// is passed on without work.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/foundation/text/gstr.h"

bool IsAsciiText(std::string_view text);

// Engine text as UTF-8.
std::string EngineTextToUtf8(std::string_view text);
// UTF-8 as engine text.
GStr Utf8ToEngineText(std::string_view text);

// Converts the UTF-8 in text[0, length) to engine text in place (it never
// grows) and returns the new length. With `keep_incomplete_tail`, a sequence
// cut off at the end is left unconverted: its bytes move to the start of
// `tail` (up to 3 bytes) and `tail_length` receives their count, so that the
// caller can put them before the next piece of the same value.
size_t Utf8ToEngineTextInPlace(char* text, size_t length, bool keep_incomplete_tail, char* tail,
                               size_t* tail_length);
