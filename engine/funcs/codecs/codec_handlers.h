// The handlers of the text codecs (the table is codec_functions.cpp). A text
// argument is taken up to its first zero byte.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace codecs {

// base64_url.cpp
bool Base64EncodeText(ZenItem& result, const PositionalArguments& arguments);
bool Base64EncodeBinary(ZenItem& result, const PositionalArguments& arguments);
bool Base64DecodeText(ZenItem& result, const PositionalArguments& arguments);
bool UrlEncodeText(ZenItem& result, const PositionalArguments& arguments);
bool UrlDecodeText(ZenItem& result, const PositionalArguments& arguments);

// domain_names.cpp
bool IdnEncode(ZenItem& result, const PositionalArguments& arguments);
bool IdnDecode(ZenItem& result, const PositionalArguments& arguments);

// value_blobs.cpp
bool BlobEncode(ZenItem& result, const PositionalArguments& arguments);
bool BlobDecode(ZenItem& result, const PositionalArguments& arguments);

// safe_expansion.cpp
bool SafeExpand(ZenItem& result, const PositionalArguments& arguments);

// text_scrambling.cpp
bool Scramble(ZenItem& result, const PositionalArguments& arguments);
bool Unscramble(ZenItem& result, const PositionalArguments& arguments);

}  // namespace codecs
