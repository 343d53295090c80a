// strovane-cli reference functions|tags|errors|docs DIR: the references of
// docs/, written from the tables they describe, one to standard output or all
// three into a directory.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/foundation/errors/error_reference.h"
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/library/function_reference.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/pages/tags/tag_reference.h"
#include "platform/files/file_bytes.h"
#include "platform/files/file_system.h"

namespace {

constexpr const char* kKinds[] = {"functions", "tags", "errors"};

// The reference of that kind; false for an unknown kind.
bool WriteReference(const std::string& kind, std::string& text) {
  if (kind == "functions") {
    text = FunctionReference(FunctionFamilies());
  } else if (kind == "tags") {
    text = TagReference(TagFamilies());
  } else if (kind == "errors") {
    text = ErrorReference();
  } else {
    return false;
  }
  return true;
}

bool WriteFileOf(const std::string& path, const std::string& text, FILE* err) {
  platform::FileSystem& files = platform::RealFileSystem();
  const platform::UniqueFd fd = files.Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd && platform::WriteAll(fd.get(), text, files)) return true;
  fprintf(err, "strovane-cli reference: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

// Every reference as DIR/<kind>.md.
int WriteReferences(const std::string& directory, FILE* err) {
  for (const char* kind : kKinds) {
    std::string text;
    WriteReference(kind, text);
    if (!WriteFileOf(directory + "/" + kind + ".md", text, err)) return kCliFailed;
  }
  return kCliDone;
}

}  // namespace

int ReferenceCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() == 2 && args[0] == "docs") return WriteReferences(args[1], err);
  std::string text;
  if (args.size() != 1 || !WriteReference(args[0], text)) return CliUsage(*FindCliCommand("reference"), err);
  fwrite(text.data(), 1, text.size(), out);
  return kCliDone;
}
