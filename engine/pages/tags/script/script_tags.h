// The script block: zscript runs its body in the Active Scripting engine
// its "language" names (expanded at run time into the engine's ProgID),
// where it stands in the page; the script reaches the request as "Request".
//
// The body is no template: everything up to "</zscript>" (any case) goes to
// the engine unchanged, "$" included. Each run has an engine of its own,
// made and closed by a GScriptSite; a script error raises S024 with the
// tag's name, page and first line added, so the message shows the page line
// of the script's line. The script runs even when the client has gone.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ZScript : public TagClass<ZScript, ZTag> {
 public:
  enum : size_t { kLanguage = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"language", kExpanded, "The scripting engine: `JScript` or `JavaScript`."}};
  static constexpr TagSchema kSchema{"ZScript", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // The raw body up to "</zscript>", after as many line breaks as the body
  // begins below the tag's first line: the script's line n is then the
  // page's line (tag's first line + n), which its errors report.
  void Parse(PartParser& parser) override;
  // "language"; the old "lang" is refused with a tag error.
  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'language' is missing".
  void Check() override;
  void GenerateOutput(GHttpRequest& request) override;
};

// The family's factory table.
std::span<const TagEntry> ScriptTags();
