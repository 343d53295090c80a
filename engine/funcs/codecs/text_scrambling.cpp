// Short texts scrambled into the "&[...]" form of the stored secrets, under
// the installation's key material and a key of the caller's.
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/funcs/codecs/codec_handlers.h"

namespace codecs {
namespace {

// The key of the calls that give none; a text scrambled without a key and
// one scrambled with this key read each other.
constexpr char kDefaultKey[] = "quick_{in|out}cipher fixed pass";

const char* KeyArgument(const PositionalArguments& arguments) {
  return arguments.Count() > 1 ? arguments[1].GetString() : kDefaultKey;
}

void SetText(ZenItem& result, const GStr& text) { result.SetString(text.c_str(), text.GetLength()); }

}  // namespace

// A random prefix makes every call's text different.
bool Scramble(ZenItem& result, const PositionalArguments& arguments) {
  SetText(result, ScrambleSecret(arguments[0].GetString(), KeyArgument(arguments)));
  return true;
}

// A text not in the scrambled form comes back unchanged; a wrong key gives
// a wrong text, not an error.
bool Unscramble(ZenItem& result, const PositionalArguments& arguments) {
  SetText(result, UnscrambleSecret(arguments[0].GetString(), KeyArgument(arguments)));
  return true;
}

}  // namespace codecs
