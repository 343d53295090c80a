/*
 * Keeps a script's source as the tag's text when the page is parsed, and runs it when the page is
 * generated. Parsing pads the text so that line numbers agree with the page, and generating hands
 * that text to a fresh site each time. A failure is carried out of the site as a message,
 * completed with the tag's position and thrown only after the site is gone.
 */
#include <string>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/tags/script/script_tags.h"
#include "engine/script/gscript_site.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr TagEntry kTags[] = {
    DescribedTag<ZScript>("zscript",
                          "Runs its body, everything up to `</zscript>` unchanged (no references expanded), in a "
                          "scripting engine of its own, where the tag stands; the script reaches the request as "
                          "`Request` and runs even when the client has gone. A script error names the page's line.",
                          "C012 H006 H008 S024"),
};

}  // namespace

std::span<const TagEntry> ScriptTags() { return kTags; }

void ZScript::Parse(PartParser& parser) {
  // The lines between the tag's first line and the body's: those of a start
  // tag written over several lines, and the line break the template reader
  // drops after a start tag that ends its line.
  const int32_t lines_before_body = GetTree().GetCurrentLine() - GetBeginLine();
  // The line count above has to be taken first, because reading the body moves on past its lines.
  ReadRawBody(parser, "</zscript>");
  if (lines_before_body > 0) SetText(GStr(std::string(static_cast<size_t>(lines_before_body), '\n').c_str()) + GetText());
}

void ZScript::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "lang")) ThrowTagError("Attribute 'lang' in zscript-tag is deprecated. Use 'language' instead!");
  if (!SetFieldByName(name, value, kLanguage, kFieldCount)) ZTag::SetAttribute(name, value);
}

void ZScript::Check() {
  if (Field(kLanguage).IsEmpty()) ThrowTagError("required attribute 'language' is missing");
}

void ZScript::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZScript::GenerateOutput");
  const GStr language = ExpandText(request, Field(kLanguage), kNoQuoting, false);
  refptr<GErrMsg> error;
  {
    GScriptSite site(language, request);
    site.Init();
    site.Run(GetText());
    site.Close();
    // The reference is held outside the block, so the message outlives the site. A null one means
    // that the script ran without error.
    error = site.GetError();
  }
  if (!error) return;
  error->SetAttr("tag", GetTagName().c_str());
  error->SetAttr("file", GetTree().GetModelName().c_str());
  error->SetAttrNumber("line", GetBeginLine());
  throw new GExc(error.get());
}
