#include "engine/extfuncs/crypto/crypt_error.h"

#include <cstring>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/system_texts.h"

void ThrowCryptoError(const char* function, const char* file, int line) {
  // Read first: building the error must not change the last error it shows.
  const GStr error_text = GetLastErrorText();
  const char* slash = std::strrchr(file, '/');
  const GStr location = GStr::Format("%s:%d", slash != nullptr ? slash + 1 : file, line);
  refptr<GErrMsg> error = new GErrMsg('W', 20, nullptr, location);
  error->SetAttr("func", function);
  error->SetAttr("error", error_text);
  throw new GFatalExc(error.get());
}
