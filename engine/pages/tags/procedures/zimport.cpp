// zimport: another file's procedures under a prefix of this page.
#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/full_path.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/tags/procedures/procedure_tags.h"

// Makes another file's procedures callable under a prefix: the attributes land in fields, Check
// insists on a top level tag with file and prefix, and Prepare resolves the file against the
// page's own name and registers it with the page tree, where procedure calls look the prefix up.
void ZImport::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "src")) {
    SetField(kFile, value);
  } else if (!SetFieldByName(name, value, kFile, kFieldCount)) {
    ZTag::SetAttribute(name, value);
  }
}

void ZImport::Check() {
  if (!IsTopLevel(*this)) ThrowTagError("zimport must be a top level tag");
  if (Field(kFile).IsEmpty()) ThrowTagError("required attribute 'file'/'src' is missing");
  if (Field(kPrefix).IsEmpty()) ThrowTagError("required attribute 'prefix' is missing");
}

void ZImport::Prepare() {
  const TraceScope trace("ZImport::Prepare");
  GPagePart::Prepare();
  const FullPath file = MakeFullPath(Field(kFile).c_str(), GetTree().GetModelName().c_str());
  try {
    GetTree().RegisterImportFile(file.url, Field(kPrefix));
  } catch (GFatalExc* raised) {
    // The exception arrives as a pointer, so this handler owns it; the unique_ptr deletes it once
    // its text has gone into the tag error.
    const std::unique_ptr<GFatalExc> clash(raised);
    ThrowTagError(clash->GetError()->ToString());
  }
}
