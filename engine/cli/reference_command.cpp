// strovane-cli reference functions|tags|errors: the references of docs/,
// written from the tables they describe.
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/foundation/errors/error_reference.h"
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/library/function_reference.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/pages/tags/tag_reference.h"

int ReferenceCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  const std::string kind = args.size() == 1 ? args[0] : std::string();
  std::string text;
  if (kind == "functions") {
    text = FunctionReference(FunctionFamilies());
  } else if (kind == "tags") {
    text = TagReference(TagFamilies());
  } else if (kind == "errors") {
    text = ErrorReference();
  } else {
    return CliUsage(*FindCliCommand("reference"), err);
  }
  fwrite(text.data(), 1, text.size(), out);
  return kCliDone;
}
