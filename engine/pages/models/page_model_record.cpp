// The page model in application data files and on the system-information
// page.
#include <istream>
#include <ostream>

#include "engine/foundation/errors/assertion.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/values/serial/data_file_version.h"
#include "engine/values/serial/invalid_data.h"

namespace {

constexpr char kContext[] = "GPageTree::Read";

// The bounds passed are those of a non-negative int32_t, so the narrowing cast loses nothing.
int32_t ReadCount(SerialReader& in, const char* what) {
  return static_cast<int32_t>(in.ReadInteger(kContext, what, 0, INT32_MAX));
}

void Expect(char wanted, int got) {
  if (got != wanted) RaiseInvalidData(GStr::Format("GPageTree::Read: expected '%c' got '%c'", wanted, got));
}

}  // namespace

// Must stay in step with Read. A page of 120 lines with 3 translatable nodes is written as the
// base record, then "120/3#", the root part and ".".
void GPageModel::Write(std::ostream& out) {
  CachedObject::Write(out);
  std::lock_guard<GCriticalSection> guard(GetLock());
  G_ASSERT(master_ != nullptr, "pmodel");
  out << master_->GetLineCount() << '/' << master_->GetTranslatableCount() << '#';
  GPagePart::WritePart(out, *master_->GetRoot());
  out << '.';
}

void GPageModel::Read(std::istream& in) {
  CachedObject::Read(in);
  // Made only after the base record has been read, because NewTree hands the model's current name
  // and file path to the tree.
  std::shared_ptr<GPageTree> tree = NewTree();
  PartReader reader(in, GetDataFileVersion(in));
  SerialReader& serial = reader.Serial();
  tree->SetLineCount(ReadCount(serial, "line count"));
  int marker = serial.ReadMarker(kContext);
  // Both "120/3#" and "120#" are accepted; in the second form the tree's translatable count is not
  // set here, and the marker already read is the "#" itself.
  if (marker == '/') {
    tree->SetTranslatableCount(ReadCount(serial, "translatable count"));
    marker = serial.ReadMarker(kContext);
  }
  Expect('#', marker);
  tree->SetRoot(GPagePart::ReadPart(reader, nullptr, tree.get()));
  Expect('.', serial.ReadMarker(kContext));
  // The tree is built aside and put in place only after the closing "." was seen. Malformed data
  // raises earlier and leaves the master and the variants as they were; the variants are dropped
  // because they were cloned from the old master.
  std::lock_guard<GCriticalSection> guard(GetLock());
  master_ = std::move(tree);
  variants_.clear();
}

refptr<GPageModel> GPageModel::ReadNew(std::istream& in) {
  // Starts with neither name nor file; what the model holds comes from the stream.
  refptr<GPageModel> model(new GPageModel(nullptr, nullptr));
  model->Read(in);
  return model;
}

GStr GPageModel::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGPageModel data:\n";
  if (variants_.empty()) {
    page += "No language-customized variants currently instantiated!\n";
  } else {
    page += "Instantiated language-variants in memory: ";
    bool first = true;
    for (const auto& [key, tree] : variants_) {
      if (!first) page += ", ";
      page += key;
      first = false;
    }
    page += "\n";
  }
  // The first variant in key order stands for all of them, and the master is used when none has
  // been made. The plain pointer stays valid because the lock is held until the page text is
  // complete.
  const GPageTree* shown = variants_.empty() ? master_.get() : variants_.begin()->second.get();
  if (shown) {
    page.AppendFormat("  File has %ld lines\n", static_cast<long>(shown->GetLineCount()));
    page.AppendFormat("  There are %d translatable nodes\n", shown->GetTranslatableCount());
    if (const refptr<PageProcedures> procedures = shown->FindProcClass(GStr())) {
      if (procedures->Count() > 0) {
        page.AppendFormat("  %d local procedure%s:\n", static_cast<int>(procedures->Count()),
                          procedures->Count() == 1 ? "" : "s");
        page += procedures->Listing();
      }
    }
    const std::map<GStr, GStr> imports = shown->GetImports();
    if (!imports.empty()) {
      page.AppendFormat("  %d imported class%s:\n", static_cast<int>(imports.size()), imports.size() >= 2 ? "es" : "");
      for (const auto& [prefix, file] : imports) page.AppendFormat("    %s (%s)\n", prefix.c_str(), file.c_str());
    }
  }
  page += "--END--\n";
  return page;
}
