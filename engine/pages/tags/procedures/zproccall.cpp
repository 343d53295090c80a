// The procedure-call tag as a tag: its arguments, the split of its name and
// its serial form.
#include <mutex>
#include <string_view>

#include "engine/foundation/errors/assertion.h"
#include "engine/objects/cache/full_path.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/serial/gvar_node_list.h"

// Turns a procedure-call tag into a procedure name, a place to look for it and a list of
// arguments. Attributes other than uid become arguments in written order, Check splits the tag
// name, and Write and Read carry the arguments after the base tag's data. cut_arguments_ runs
// parallel to arguments_ by index and holds string texts already cut for expansion. SetAttribute,
// SetArgument and Read drop the kept procedure when they change the arguments, because its plan is
// indexed by argument position.
ZProcCall::ZProcCall(const ZProcCall& source, GPagePart* parent, GPageTree& tree)
    : TagClass(source, parent, tree), cut_arguments_(source.cut_arguments_) {
  for (const refptr<GVarNode>& argument : source.arguments_) {
    arguments_.push_back(new GVarNode(argument->GetName(), argument->GetItem().get()));
  }
}

void ZProcCall::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "uid")) {
    ZTag::SetAttribute(name, value);
    return;
  }
  const refptr<ZenItem> text = new ZenItem(value.c_str());
  arguments_.push_back(new GVarNode(name, text.get()));
  CutArgument(arguments_.size() - 1);
  ForgetProcedure();
}

void ZProcCall::SetArgument(const GStr& name, ZenItem* value) {
  G_ASSERT(value != nullptr, "zproc");
  if (IsNamed(name, "uid")) {
    SetField(kUid, GStr(value->GetString()));
    return;
  }
  arguments_.push_back(new GVarNode(name, value));
  ForgetProcedure();
}

void ZProcCall::ForgetProcedure() {
  std::lock_guard<GCriticalSection> guard(lock_);
  // The lowest possible expiry makes the next FindProcedure resolve again, whatever the clock
  // says.
  expiry_ = INT64_MIN;
  single_ = Kept{};
  by_language_.reset();
}

void ZProcCall::CutArgument(size_t index) {
  // SetArgument appends without cutting, so this list can lag by several entries; the gap fills
  // with empty ones, which ExpandArgument passes over.
  if (cut_arguments_.size() <= index) cut_arguments_.resize(index + 1);
  ZenItem* value = arguments_[index]->GetItem().get();
  if (!value || value->GetType() != ZEN_STRING) {
    cut_arguments_[index] = CutArgumentText{};
    return;
  }
  cut_arguments_[index] = CutArgumentText{value, std::make_shared<const CutText>(GStr(value->GetString()))};
}

void ZProcCall::Check() {
  const std::string_view name = GetTagName().view();
  // The name's first character is dropped in each form. "_lib/forms.p/show" has its last slash at
  // 12, giving file "lib/forms.p" and procedure "show"; a backslash counts only when there is no
  // slash.
  size_t separator = name.rfind('/');
  if (separator == std::string_view::npos) separator = name.rfind('\\');
  if (separator != std::string_view::npos && separator > 0) {
    const GStr file(name.substr(1, separator - 1));
    SetField(kFile, MakeFullPath(file.c_str(), GetTree().GetModelName().c_str()).url);
    SetField(kProcName, GStr(name.substr(separator + 1)));
  } else if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    // "_form.show" has its last dot at 5, giving prefix "form" and procedure "show".
    SetField(kPrefix, GStr(name.substr(1, dot - 1)));
    SetField(kProcName, GStr(name.substr(dot + 1)));
  } else {
    SetField(kProcName, GStr(name.empty() ? name : name.substr(1)));
  }
  if (Field(kProcName).IsEmpty()) ThrowTagError("Invalid procedure name");
}

void ZProcCall::Write(std::ostream& out) const {
  ZTag::Write(out);
  GVarNodeList list;
  for (const refptr<GVarNode>& argument : arguments_) list.Append(argument);
  out << list;
}

void ZProcCall::Read(PartReader& in) {
  ZTag::Read(in);
  GVarNodeList list;
  in.Stream() >> list;
  arguments_.assign(list.begin(), list.end());
  cut_arguments_.clear();
  for (size_t index = 0; index < arguments_.size(); ++index) CutArgument(index);
  ForgetProcedure();
}
