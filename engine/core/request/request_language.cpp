// The language and charset of a request, found once and cached.
#include <cctype>
#include <cstring>

#include "engine/core/request/ghttp_request.h"

namespace {

bool IsTwoLowerLetters(const char* text) {
  // Tests from left to right and stops at the first mismatch, so a shorter text is not read past
  // its terminating zero.
  return text[0] >= 'a' && text[0] <= 'z' && text[1] >= 'a' && text[1] <= 'z' && text[2] == '\0';
}

// Two lower-case letters, or "en".
GStr NormalizeLanguage(const GStr& found) {
  // "DE-at" becomes "de"; "x" or an empty text becomes "en".
  GStr language = found.Left(2);
  language.MakeLower();
  return IsTwoLowerLetters(language.c_str()) ? language : GStr("en");
}

// The language when "accepted_languages" (when set) holds it, else the first
// two lower-case letters of the list, else "en".
GStr LimitToAccepted(const GStr& language, const GStr& accepted) {
  // With "de,en" accepted, "en" stays and "fr" becomes "de".
  if (accepted.IsEmpty() || accepted.Find(language.c_str()) >= 0) return language;
  const char* first = accepted.c_str();
  while (*first && !(*first >= 'a' && *first <= 'z')) ++first;
  if (first[0] >= 'a' && first[0] <= 'z' && first[1] >= 'a' && first[1] <= 'z') return GStr(first, 2);
  return GStr("en");
}

// A missing or undefined item reads as empty, which sends the callers on to their next source.
GStr TextOf(const refptr<ZenItem>& item) { return item && item->GetType() != ZEN_UNDEF ? GStr(item->GetString()) : GStr(); }

}  // namespace

// The first non-empty source wins: argument, session, cookie, parameter, Accept-Language. Passing
// an argument replaces the cached language, and passing an empty one searches afresh.
GStr GHttpRequest::GetLanguage(const char* new_language) {
  if (!language_.IsEmpty() && !new_language) return language_;
  GStr found(new_language ? new_language : "");
  if (found.IsEmpty() && session_) found = TextOf(session_->Scope().GetVariable("language", -1));
  if (found.IsEmpty()) {
    const GStr* cookie = GetCookie(GStr("LANGUAGE"));
    if (cookie) found = *cookie;
  }
  if (found.IsEmpty()) found = TextOf(GetParam(GStr("language")));
  if (found.IsEmpty()) {
    const GStr* accept = request_headers_.GetValue("Accept-Language");
    if (accept) {
      // Keeps the first entry only: "en-US,de;q=0.5" gives "en-US", later shortened to "en".
      const int end = accept->FindOneOf(",;");
      found = end < 0 ? *accept : accept->Left(end);
    }
  }
  language_ = LimitToAccepted(NormalizeLanguage(found), TextOf(GetParam(GStr("accepted_languages"))));
  return language_;
}

GStr GHttpRequest::GetCharset() {
  if (charset_known_) return charset_;
  GStr found;
  if (session_) found = TextOf(session_->Scope().GetVariable("charset_header", -1));
  if (found.IsEmpty()) found = TextOf(GetParam(GStr("charset_header")));
  charset_ = found;
  // An empty result is not final: the next call searches again, since a session may have set the
  // charset by then.
  charset_known_ = !found.IsEmpty();
  return charset_;
}

// Overrides session and parameter from now on; even an empty charset counts as known.
void GHttpRequest::SetCharsetHeader(const GStr& charset) {
  charset_ = charset;
  charset_known_ = true;
}
