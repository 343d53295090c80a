// The part's frame: construction, cloning, the children and the defaults of
// the virtual operations that tags refine.
#include "engine/pages/parts/gpage_part.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_parser.h"
#include "engine/values/expr/lexer_pool.h"

GPagePart::GPagePart(GPageTree& tree) : tree_(&tree) {}

// Both lines start at the tree's current line, so the parser must create the part while it still
// stands where the part begins.
GPagePart::GPagePart(GPagePart* parent)
    : parent_(parent),
      tree_(parent->tree_),
      begin_line_(parent->tree_->GetCurrentLine()),
      text_line_(parent->tree_->GetCurrentLine()) {}

GPagePart::GPagePart(const GPagePart& source, GPagePart* parent, GPageTree& tree)
    : PagePartView(),
      text_(source.text_),
      parent_(parent),
      tree_(&tree),
      tag_name_(source.tag_name_),
      begin_line_(source.begin_line_),
      text_line_(source.text_line_),
      uid_position_(source.uid_position_) {
  // Clone is virtual, so each child keeps its own class, and it gets this new part, not the
  // source, as its parent.
  for (const std::unique_ptr<GPagePart>& child : source.children_) children_.push_back(child->Clone(this, tree));
}

GPagePart::~GPagePart() {
  // Resetting one by one fixes the order from first to last, which the vector's own destructor
  // does not promise.
  for (std::unique_ptr<GPagePart>& child : children_) child.reset();
}

// A derived class must override this, or its clone would be a plain part without the derived
// fields.
std::unique_ptr<GPagePart> GPagePart::Clone(GPagePart* parent, GPageTree& tree) const {
  return std::make_unique<GPagePart>(*this, parent, tree);
}

GPagePart& GPagePart::AppendChild(std::unique_ptr<GPagePart> child) {
  children_.push_back(std::move(child));
  return *children_.back();
}

std::vector<std::unique_ptr<GPagePart>> GPagePart::TakeChildren() {
  std::vector<std::unique_ptr<GPagePart>> taken = std::move(children_);
  children_.clear();
  // The taken parts may outlive this one, so the parent link is cut; until they get a new parent,
  // walks up from them end at once.
  for (const std::unique_ptr<GPagePart>& child : taken) child->parent_ = nullptr;
  return taken;
}

void GPagePart::Parse(PartParser& parser) { parser.ParseBody(*this); }

int GPagePart::NumberUids(FILE* source, FILE* target) {
  int sum = 0;
  for (const std::unique_ptr<GPagePart>& child : children_) sum += child->NumberUids(source, target);
  return sum;
}

int GPagePart::RegisterTranslation(const GStr& guid, GCTranslation& catalogue) {
  int sum = 0;
  for (const std::unique_ptr<GPagePart>& child : children_) sum += child->RegisterTranslation(guid, catalogue);
  return sum;
}

void GPagePart::ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) {
  for (const std::unique_ptr<GPagePart>& child : children_) child->ApplyTranslation(guid, language, catalogue);
}

// The call is virtual at each step up, so the nearest ancestor that overrides it decides for the
// parts below.
GStr GPagePart::GetDefaultQuoting() const { return parent_ ? parent_->GetDefaultQuoting() : HtmlQuoting(); }

const GStr& GPagePart::HtmlQuoting() {
  static const GStr html("html");
  return html;
}

void GPagePart::SetAttribute(const GStr&, const GStr&) {}

void GPagePart::Check() {}

const char* GPagePart::GetClassName() const { return "GPagePart"; }

GStr GPagePart::GetIgnoreClientDisconnect() const { return GStr(); }

bool GPagePart::EvalBool(GHttpRequest&, const GStr& expression) {
  refptr<GErrMsg> error;
  ZenItem value;
  {
    // The block ends the lexer's use before anything is thrown; the error and the value are held
    // outside it and stay usable.
    PooledLexer lexer;
    lexer->Parse(expression.c_str());
    error = lexer->GetError();
    value = lexer->GetResult();
  }
  if (error) throw new GFatalExc(error.get());
  return value.GetBool();
}

GStr GPagePart::GetModelName() const { return tree_->GetModelName(); }

// Callers must expect this to return for a plain part, despite its name.
void GPagePart::ThrowTagSyntaxError(const GStr&) {}

GProcedure* GPagePart::FindProcedure() const {
  for (const GPagePart* part = this; part; part = part->parent_) {
    // An ancestor is checked before its procedure link is read, so a changed part raises instead
    // of yielding a bad pointer. The starting part is left out; its own check belongs to whoever
    // uses it.
    if (part != this) part->CheckSanity(part->parent_);
    if (part->procedure_) return part->procedure_;
  }
  return nullptr;
}
