#include "engine/funcs/codecs/codec_functions.h"

#include "engine/funcs/codecs/codec_handlers.h"

const FuncTableEntry kCodecFunctions[] = {
    {"base64_encode", codecs::Base64EncodeText, 1, {ZEN_STRING}},
    {"base64_encode", codecs::Base64EncodeBinary, 1, {ZEN_BINARY}},
    {"base64_decode", codecs::Base64DecodeText, 1, {ZEN_STRING}},
    {"url_encode", codecs::UrlEncodeText, 1, {ZEN_STRING}},
    {"url_decode", codecs::UrlDecodeText, 1, {ZEN_STRING}},
    {"idn_encode", codecs::IdnEncode, 1, {ZEN_STRING}},
    {"idn_decode", codecs::IdnDecode, 1, {ZEN_STRING}},
    {"blob_encode", codecs::BlobEncode, 1, {kAnyType}},
    {"blob_decode", codecs::BlobDecode, 1, {ZEN_BINARY}},
    {"safe_expand", codecs::SafeExpand, 1, {ZEN_STRING}},
    {"safe_expand", codecs::SafeExpand, 2, {ZEN_STRING, ZEN_STRING}},
    {"safe_expand", codecs::SafeExpand, 3, {ZEN_STRING, ZEN_STRING, ZEN_STRING}},
    {"simple_encrypt", codecs::Scramble, 1, {ZEN_STRING}},
    {"simple_encrypt", codecs::Scramble, 2, {ZEN_STRING, ZEN_STRING}},
    {"simple_decrypt", codecs::Unscramble, 1, {ZEN_STRING}},
    {"simple_decrypt", codecs::Unscramble, 2, {ZEN_STRING, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
