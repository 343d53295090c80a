// The template parser with the engine's tags: any text gives a page tree or
// an engine error, never a crash; and a parsed tree's record, as a data file
// holds it, reads back to a tree that writes the same bytes.
//
// Input: byte 0 (bit 0: "strip whitespace"), then the template.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "engine/pages/parser/template_parser.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/install_tags.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"
#include "tests/fuzz/raised_code.h"

namespace {

// Longer templates parse slower without finding more.
constexpr size_t kLongestTemplate = 8192;
// The newest format of data files.
constexpr int32_t kFormatVersion = 34;

std::string Record(const GPagePart& root) {
  std::ostringstream out;
  GPagePart::WritePart(out, root);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (InstallTags(), true);
  (void)installed;
  // A memory stream of no bytes cannot be opened.
  if (size < 2 || size > kLongestTemplate) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  GPageTree tree(GStr("/fuzz.zml"), GStr("/app/fuzz.zml"));
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  FuzzExpect(file != nullptr, "the template cannot be opened");
  const std::string code =
      CodeRaisedBy([&] { TemplateParser(tree, file, TemplateOptions{(data[0] & 1) != 0}).ParseFile(); });
  std::fclose(file);
  if (!code.empty()) return 0;
  const std::string record = Record(*tree.GetRoot());
  GPageTree read(GStr("/fuzz.zml"), GStr("/app/fuzz.zml"));
  std::istringstream in(record);
  PartReader reader(in, kFormatVersion);
  std::unique_ptr<GPagePart> root;
  FuzzExpectEqual("", CodeRaisedBy([&] { root = GPagePart::ReadPart(reader, nullptr, &read); }),
                  "a parsed tree's record does not read back");
  FuzzExpectEqual(record, Record(*root), "a parsed tree's record read back and written again");
  return 0;
}
