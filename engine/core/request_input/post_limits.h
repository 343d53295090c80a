// The limits a request body is read under, from the application's
// parameters, and the parameter look-up the body reader is given.
#pragma once

#include <cstdint>
#include <functional>

#include "common/refptr.h"
#include "engine/values/model/zen_item.h"

// An application parameter by name; null when it does not exist.
using ParamLookup = std::function<refptr<ZenItem>(const char* name)>;

inline constexpr uint32_t kDefaultUrlencodedLimit = 65536;
inline constexpr uint32_t kDefaultPostDataLimit = 10485760;
inline constexpr double kDefaultMinPostSpeed = 500;

// "max_post_urlencoded_data": a present parameter always counts, 0 included,
// read as a decimal integer (text that is no number reads 0). The limit is
// compared with the unsigned body length, so a negative one never stops it.
uint32_t UrlencodedLimit(const ZenItem* parameter);

// "max_post_data" (null when missing): a number and an optional unit letter
// k, m or g (any case) for 1024, 1048576 and 1073741824, computed in 32 bits
// as the setting has always been read, so "4g" wraps to 0. A result of 0 or
// a text without a number gives the default.
uint32_t PostDataLimit(const char* text);

// "min_post_speed" in bytes per second: its number when its text is not
// empty, negative ones as 0; the default without it.
double MinPostSpeed(const ZenItem* parameter);
