/*
 * Keeps a list of secrets without duplicates and rewrites a text by replacing them one after
 * another. A connection string enters the list whole, then through the parser below, whose
 * password values are added both as written and trimmed. Apply works on a copy and knows only the
 * secrets added before it runs, so registration has to come first.
 */
#include "engine/db/connection/secret_mask.h"

#include <algorithm>

void SecretMask::Add(const GStr& secret) {
  if (secret.IsEmpty() || std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  auto longer = [](const GStr& a, const GStr& b) { return a.GetLength() > b.GetLength(); };
  // The order matters because one secret may contain another: with "PWD=abc" and "abc" held,
  // replacing "abc" first would leave "PWD=" readable. Equal lengths keep their order of arrival.
  secrets_.insert(std::upper_bound(secrets_.begin(), secrets_.end(), secret, longer), secret);
}

void SecretMask::AddConnectionString(const GStr& text) {
  Add(text);
  AddPasswordsOf(text);
}

void SecretMask::AddPasswordsOf(const GStr& text) {
  for (GStr password : ConnectionStringPasswords(text)) {
    Add(password);
    Add(password.Trim());  // as a driver that trims it would quote it
  }
}

GStr SecretMask::Apply(const GStr& text) const {
  GStr masked = text;
  for (const GStr& secret : secrets_) masked.Replace(secret, kMaskedSecret);
  return masked;
}

std::vector<GStr> ConnectionStringPasswords(const GStr& text) {
  std::vector<GStr> passwords;
  const int length = text.GetLength();
  int pos = 0;
  while (pos < length) {
    const int equals = text.Find('=', pos);
    if (equals < 0) break;
    GStr key = text.Mid(pos, equals - pos);
    key.Trim();
    GStr value;
    pos = equals + 1;
    if (pos < length && text[pos] == '{') {
      // A braced value runs to the first '}' that is not doubled.
      for (++pos; pos < length; ++pos) {
        if (text[pos] == '}') {
          // For {a}}b;c} the value is a}b;c, since the pair adds one brace and is stepped over,
          // while the single brace ends the value.
          if (pos + 1 < length && text[pos + 1] == '}') {
            value += '}';
            ++pos;
            continue;
          }
          ++pos;
          break;
        }
        value += text[pos];
      }
      const int end = text.Find(';', pos);
      pos = end < 0 ? length : end + 1;
    } else {
      const int end = text.Find(';', pos);
      value = text.Mid(pos, (end < 0 ? length : end) - pos);
      pos = end < 0 ? length : end + 1;
    }
    if (key.CompareNoCase("PWD") == 0 || key.CompareNoCase("PASSWORD") == 0) passwords.push_back(value);
  }
  return passwords;
}
