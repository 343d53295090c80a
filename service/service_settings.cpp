/*
 * Builds the service's registry path and splits an unscrambled proxy login into user and password.
 */
#include "service/service_settings.h"

#include "engine/foundation/secret_scramble.h"

GStr ServiceKeyPath(const GStr& name) { return GStr("SOFTWARE\\Tuvik Software\\") + name; }

void SplitProxyAuth(const GStr& text, GStr& user, GStr& password) {
  GStr secret = UnscrambleSecret(text, nullptr);
  // The first colon splits: "a:b:c" gives user "a" and password "b:c". Without a colon, the whole
  // text is the user.
  int colon = secret.Find(':');
  user = colon < 0 ? secret : secret.Left(colon);
  password = colon < 0 ? GStr() : secret.Mid(colon + 1);
}
