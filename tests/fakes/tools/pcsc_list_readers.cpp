// Lists the readers of the pcscd that PCSCLITE_CSOCK_NAME names, from a
// process of its own: pcsc-lite's client library shares its state between
// the contexts of one process, so a test that asks from its own process
// while the service's monitor thread waits on another context does what
// production never does. Prints "result <code>" and then one reader a line;
// a request waits in the daemon's queue until the daemon serves it, so the
// answer comes once it has set up its readers.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_context.h"

int main() {
  platform::SmartCardContext context;
  uint32_t result = context.Establish();
  std::vector<std::string> readers;
  if (result == platform::kSCardSuccess) result = context.ListReaders(readers);
  printf("result %u\n", result);
  for (const std::string& reader : readers) printf("%s\n", reader.c_str());
  return 0;
}
