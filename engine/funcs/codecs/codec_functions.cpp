/*
 * Binds the script names of the text codecs to their handlers, one row for each form a call can
 * take, with the argument count, the argument types and the help text. Rows that share a name are
 * overloads, told apart by type (base64_encode of a string or of a binary) or by count
 * (safe_expand with one to three arguments). The handlers keep no state here: each reads its
 * positional arguments, writes the result item and returns true, or throws the error whose code
 * its row lists.
 */
#include "engine/funcs/codecs/codec_functions.h"

#include "engine/funcs/codecs/codec_handlers.h"

// The header declares this array without a size, so the closing row of nulls is what marks its
// end; new rows go before it. The count in a row has to agree with its type list. Where several
// rows name one handler, the handler looks at arguments.Count() for the missing ones:
// safe_expand(text) runs with scope "." and quoting "none", and simple_encrypt(text) with the
// default key. S040 stands only in the three-argument row, as only there the caller chooses the
// quoting word.
const FuncTableEntry kCodecFunctions[] = {
    {"base64_encode", codecs::Base64EncodeText, 1, {ZEN_STRING},
     {"text", "text's bytes in Base64, a line feed after every 72 characters."}},
    {"base64_encode", codecs::Base64EncodeBinary, 1, {ZEN_BINARY},
     {"data", "data in Base64, a line feed after every 72 characters."}},
    {"base64_decode", codecs::Base64DecodeText, 1, {ZEN_STRING},
     {"text",
      "The bytes the Base64 text stands for, as binary; characters outside the alphabet are skipped; undef when "
      "malformed."}},
    {"url_encode", codecs::UrlEncodeText, 1, {ZEN_STRING},
     {"text", "text URL-encoded: letters, digits and _ stay, every other byte becomes %XX."}},
    {"url_decode", codecs::UrlDecodeText, 1, {ZEN_STRING},
     {"text", "text URL-decoded: %xx a byte, `%uXXXX` that character in the system code page, + a blank."}},
    {"idn_encode", codecs::IdnEncode, 1, {ZEN_STRING},
     {"name", "The ASCII form (punycode, IDNA2008) of the domain name; an ASCII name stays as it is.", "W017"}},
    {"idn_decode", codecs::IdnDecode, 1, {ZEN_STRING},
     {"name", "The domain name of its ASCII form, in the system code page (\"?\" for characters it lacks).", "W017"}},
    {"blob_encode", codecs::BlobEncode, 1, {kAnyType},
     {"value", "value (with its name, when it has one) in the serial form of values, as binary."}},
    {"blob_decode", codecs::BlobDecode, 1, {ZEN_BINARY},
     {"data",
      "The value a blob_encode binary holds; what the data cannot be read as is S051, bytes after the "
      "value are ignored.", "S051"}},
    {"safe_expand", codecs::SafeExpand, 1, {ZEN_STRING},
     {"text",
      "text with each `$[name]` replaced by that variable of the current scope as it is (`\\$[` "
      "stays); nothing else in the text is evaluated, so text from users can be substituted safely.", "D002 S003 "
      "S041"}},
    {"safe_expand", codecs::SafeExpand, 2, {ZEN_STRING, ZEN_STRING},
     {"text, scope",
      "As safe_expand(text), the variables taken from the scope named scope (\".\" the current "
      "one).", "D002 S003 S041"}},
    {"safe_expand", codecs::SafeExpand, 3, {ZEN_STRING, ZEN_STRING, ZEN_STRING},
     {"text, scope, quoting",
      "As safe_expand(text, scope), each value quoted as quoting says: none, html, url, "
      "sql, quote or rtf.", "D002 S003 S040 S041"}},
    {"simple_encrypt", codecs::Scramble, 1, {ZEN_STRING},
     {"text",
      "text scrambled into the `&[...]` form of stored secrets under the installation's key; different each call."}},
    {"simple_encrypt", codecs::Scramble, 2, {ZEN_STRING, ZEN_STRING},
     {"text, key", "As simple_encrypt(text), under key as well."}},
    {"simple_decrypt", codecs::Unscramble, 1, {ZEN_STRING},
     {"text", "The text simple_encrypt(text) scrambled; a text not in that form comes back as it is."}},
    {"simple_decrypt", codecs::Unscramble, 2, {ZEN_STRING, ZEN_STRING},
     {"text, key", "The text simple_encrypt(text, key) scrambled; a wrong key gives a wrong text, not an error."}},
    {nullptr, nullptr, 0, {}},
};
