// The code letters that have a catalogue, and the codes of one.
#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/funcs/errors/error_handlers.h"
#include "engine/values/model/error_values.h"

namespace errors {

// In character order over the printable range.
bool Categories(ZenItem& result, const PositionalArguments&) {
  result.SetList();
  for (int letter = 32; letter <= 127; ++letter) {
    if (ErrorCatalogSize(static_cast<char>(letter)) <= 0) continue;
    const char text[2] = {static_cast<char>(letter), '\0'};
    const ZenItem element(text);
    result.AddToList(&element, nullptr, true);
  }
  return true;
}

// Every entry from 1 on (0 is "No error!"), named by its code, with its
// unexpanded templates besides. The letter is compared exactly: "s" is no
// catalogue.
bool Codes(ZenItem& result, const PositionalArguments& arguments) {
  const char letter = arguments[0].GetString()[0];
  result.SetList();
  const int size = letter == '\0' ? -1 : ErrorCatalogSize(letter);
  for (int number = 1; number < size; ++number) {
    const refptr<GErrMsg> error = new GErrMsg(letter, number);
    const refptr<ZenItem> entry = ToHash(*error);
    const ZenItem raw_error(error->GetRawMessage().c_str());
    const ZenItem raw_info(error->GetRawDetails().c_str());
    entry->AddToList(&raw_error, "raw_error", true);
    entry->AddToList(&raw_info, "raw_info", true);
    result.AddToList(entry.get(), error->GetCode().c_str(), true);
  }
  return true;
}

}  // namespace errors
