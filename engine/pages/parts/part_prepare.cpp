// Preparing a part for requests: its trace label and the "$" references of
// its text, found once so that generation only evaluates them.
#include <cstring>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/gpage_tree.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int CountLineFeeds(const char* text, int from, int to) {
  int count = 0;
  for (int i = from; i < to; ++i) count += text[i] == '\n';
  return count;
}

// S003 for a "${" or "$[" whose bracket is never closed.
[[noreturn]] void RaiseUnclosed(char bracket, const GStr& model_name, int line) {
  const GStr location = GStr::Format("%s, line %d", model_name.c_str(), line);
  refptr<GErrMsg> error = new GErrMsg('S', 3, nullptr, location.c_str());
  error->SetAttr("pair", GStr(&bracket, 1).c_str());
  throw new GFatalExc(error.get());
}

}  // namespace

void GPagePart::Prepare() {
  label_ = MakeLabel();
  for (const std::unique_ptr<GPagePart>& child : children_) child->Prepare();
  FindMarkers();
}

GStr GPagePart::MakeLabel() const {
  int ancestors = 0;
  for (const GPagePart* part = parent_; part; part = part->parent_) ++ancestors;
  GStr label('.', ancestors == 0 ? 1 : ancestors - 1);
  label += tree_->GetModelName();
  if (tag_name_.IsEmpty()) {
    label.AppendFormat(", line %d", begin_line_);
  } else {
    label.AppendFormat(", %s on line %d", tag_name_.c_str(), begin_line_);
  }
  return label;
}

// A marker per "$": "\$" is a marker of length 0 that keeps the "$"; any
// other "$" marks its reference. A reference alone on its line (only blanks
// and tabs before it, only blanks, tabs and CRs after it up to the line
// feed) takes those blanks and the line end with it, so that nothing of the
// line is written when the reference gives nothing.
void GPagePart::FindMarkers() {
  markers_.clear();
  const char* text = text_.c_str();
  const int length = text_.GetLength();
  int line = text_line_;
  int counted = 0;  // line feeds before this offset are in `line`
  int at = 0;
  while (at < length) {
    const void* found = std::memchr(text + at, '$', static_cast<size_t>(length - at));
    if (!found) break;
    const int dollar = static_cast<int>(static_cast<const char*>(found) - text);
    line += CountLineFeeds(text, counted, dollar);
    counted = dollar;

    GPartMarker marker;
    marker.line = line;
    if (dollar > 0 && text[dollar - 1] == '\\') {
      marker.start = marker.dollar = dollar - 1;
      marker.end = dollar;
      markers_.push_back(marker);
      at = dollar + 1;
      continue;
    }
    marker.dollar = dollar;
    int line_start = dollar;
    while (line_start > 0 && IsBlank(text[line_start - 1])) --line_start;
    const bool starts_line = line_start == 0 || text[line_start - 1] == '\n';

    const char* reference = text + dollar + 1;
    int reference_length = 0;
    if (dollar + 1 < length) {
      if (*reference == '{' || *reference == '[') {
        const int close = FindClosing(reference);
        if (close <= 0) RaiseUnclosed(*reference, tree_->GetModelName(), line);
        reference_length = close + 1;
      } else {
        reference_length = ScanReference(reference);
      }
    }
    marker.reference_length = reference_length;
    const bool bracketed = reference_length >= 2 && (*reference == '{' || *reference == '[');
    marker.expression = bracketed ? GStr(reference + 1, reference_length - 2) : GStr(reference, reference_length);

    const int reference_end = dollar + 1 + reference_length;
    int after = reference_end;
    while (after < length && (IsBlank(text[after]) || text[after] == '\r')) ++after;
    if (starts_line && after < length && text[after] == '\n') {
      marker.start = line_start;
      marker.end = after + 1;
      marker.prefix = GStr(text + line_start, dollar - line_start);
      marker.suffix = GStr(text + reference_end, marker.end - reference_end);
    } else {
      marker.start = dollar;
      marker.end = reference_end;
    }
    markers_.push_back(marker);
    at = marker.end;
  }
  for (size_t i = 0; i + 1 < markers_.size(); ++i) markers_[i].next = &markers_[i + 1];
  has_references_ = !markers_.empty();
}
