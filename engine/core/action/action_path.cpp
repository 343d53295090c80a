/*
 * Judges a request path byte by byte against a table built at compile time. CheckPath turns a
 * refusal into a thrown error, so code after it can rely on the path's form, while IsPublicPath
 * compares the prefix and nothing else.
 */
#include "engine/core/action/action_path.h"

#include <array>
#include <cstring>

#include "engine/foundation/errors/gfatalexc.h"

namespace {

constexpr std::array<bool, 256> AllowedBytes() {
  std::array<bool, 256> allowed{};
  for (int c = 'a'; c <= 'z'; ++c) allowed[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = true;
  for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
  // å ä ö Å Ä Ö in code page 1252.
  for (int c : {0xE5, 0xE4, 0xF6, 0xC5, 0xC4, 0xD6}) allowed[c] = true;
  for (char c : {'/', '_', '-', '.', ' '}) allowed[static_cast<unsigned char>(c)] = true;
  return allowed;
}

constexpr std::array<bool, 256> kAllowed = AllowedBytes();

constexpr char kPublicPrefix[] = "/public/";

}  // namespace

bool IsAcceptablePath(const GStr& path) {
  // "/." is looked for anywhere: "/a/../b" and "/a/.b" are refused, "/a/b.c" passes.
  if (path.IsEmpty() || path[0] != '/' || path.Find("/.") >= 0) return false;
  for (int i = 0; i < path.GetLength(); ++i) {
    // Where char is signed, a byte such as 0xE5 would be a negative index without the cast.
    if (!kAllowed[static_cast<unsigned char>(path[i])]) return false;
  }
  return true;
}

void CheckPath(const GStr& path) {
  if (IsAcceptablePath(path)) return;
  // The error page inserts attributes as text: the path goes in as it is.
  refptr<GErrMsg> error = new GErrMsg('H', 25);
  error->SetAttr("path", path.c_str());
  throw new GHttpExc(error.get());
}

// sizeof counts the closing null, so 8 characters are compared and "/public" alone does not match.
bool IsPublicPath(const GStr& path) { return std::strncmp(path.c_str(), kPublicPrefix, sizeof kPublicPrefix - 1) == 0; }
