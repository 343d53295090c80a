// A tag for the page tests, the factory that makes it, templates parsed
// from memory, and a text dump of page trees.
//
//   ScopedTagFactory tags;                  // "ztag", "zif", ... are RecordingTags
//   std::unique_ptr<GPageTree> tree = ParseTemplate("a<ztag/>b");
//   EXPECT_EQ(DumpTree(*tree->GetRoot()), "...");
//
// A RecordingTag keeps its attributes in the order written (and in its
// serial form). Generating, it notes "<tag>@<line>" in Generated() (with a
// "*" while the request ignores client disconnects), then
// acts on its attributes before its children:
//   raise="H015"  raises that error (GFatalExc);
//   leave="1"     runs LeaveAction() (the test makes the client go away);
//   ms="5"        moves the test clock on (TagClock(), when set);
//   pre="0"       its Preprocess answers false;
//   ignore_client_disconnect, default_quoting: as tags have them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/pages/parser/template_parser.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/parts/tag_factory.h"
#include "tests/fakes/fake_clock.h"

inline std::vector<std::string>& Generated() {
  static std::vector<std::string> log;
  return log;
}
inline std::function<void(GHttpRequest&)>& LeaveAction() {
  static std::function<void(GHttpRequest&)> action;
  return action;
}
inline FakeClock*& TagClock() {
  static FakeClock* clock = nullptr;
  return clock;
}

class RecordingTag : public GPagePart {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  explicit RecordingTag(GPagePart* parent) : GPagePart(parent) {}
  explicit RecordingTag(GPageTree& tree) : GPagePart(tree) {}

  const Attributes& GetAttributes() const { return attributes_; }
  std::string Attribute(const char* name) const {
    for (const auto& [key, value] : attributes_) {
      if (cp1252::Lower(key) == GStr(name)) return value;
    }
    return std::string();
  }

  std::unique_ptr<GPagePart> Clone(GPagePart* parent, GPageTree& tree) const override {
    return std::unique_ptr<GPagePart>(new RecordingTag(*this, parent, tree));
  }
  void SetAttribute(const GStr& name, const GStr& value) override { attributes_.emplace_back(name.str(), value.str()); }
  const char* GetClassName() const override { return class_name_.c_str(); }
  GStr GetIgnoreClientDisconnect() const override { return GStr(Attribute("ignore_client_disconnect").c_str()); }
  GStr GetDefaultQuoting() const override {
    const std::string quoting = Attribute("default_quoting");
    return quoting.empty() ? GPagePart::GetDefaultQuoting() : GStr(quoting.c_str());
  }
  void GenerateOutput(GHttpRequest& request) override {
    Generated().push_back(GetTagName().str() + "@" + std::to_string(GetBeginLine()) +
                          (request.IsIgnoringClientDisconnect() ? "*" : ""));
    const std::string code = Attribute("raise");
    if (!code.empty()) throw new GFatalExc(new GErrMsg(code[0], std::atoi(code.c_str() + 1)));
    if (!Attribute("leave").empty() && LeaveAction()) LeaveAction()(request);
    if (!Attribute("ms").empty() && TagClock()) TagClock()->AdvanceMs(std::stoul(Attribute("ms")));
    GPagePart::GenerateOutput(request);
  }
  // Notes "pre:<tag>@<line>"; pre="0" answers false.
  bool Preprocess(GHttpRequest& request) override {
    Generated().push_back("pre:" + GetTagName().str() + "@" + std::to_string(GetBeginLine()));
    const bool own = Attribute("pre") != "0";
    return GPagePart::Preprocess(request) && own;
  }
  // The base form, then the number of attributes and each name and value
  // ending in NUL.
  void Write(std::ostream& out) const override {
    GPagePart::Write(out);
    out << attributes_.size();
    for (const auto& [name, value] : attributes_) {
      out << name << '\0' << value << '\0';
    }
  }
  void Read(PartReader& in) override {
    GPagePart::Read(in);
    const int64_t count = in.Serial().ReadInteger("RecordingTag", "count", 0, 1000);
    for (int64_t i = 0; i < count; ++i) {
      const GStr name = in.Serial().ReadText('\0', "RecordingTag");
      attributes_.emplace_back(name.str(), in.Serial().ReadText('\0', "RecordingTag").str());
    }
  }

  void SetClassName(const std::string& name) { class_name_ = name; }

 private:
  RecordingTag(const RecordingTag& source, GPagePart* parent, GPageTree& tree)
      : GPagePart(source, parent, tree), attributes_(source.attributes_), class_name_(source.class_name_) {}

  Attributes attributes_;
  std::string class_name_;
};

// The names the factory was asked for, in order.
inline std::vector<std::string>& AskedTags() {
  static std::vector<std::string> names;
  return names;
}

// Knows "ztag", "zif", "zrepeat", "zinclude", "zpage", "zcache" and "@box",
// in any case; their class names are the tag names with a capital Z.
inline std::unique_ptr<GPagePart> MakeRecordingTag(const GStr& name, GPagePart* parent, GPageTree& tree) {
  const GStr lower = cp1252::Lower(name.view());
  AskedTags().push_back(lower.str());
  static const std::set<std::string> known = {"ztag", "zif", "zrepeat", "zinclude", "zpage", "zcache", "@box"};
  if (!known.count(lower.str())) return nullptr;
  auto tag = parent ? std::make_unique<RecordingTag>(parent) : std::make_unique<RecordingTag>(tree);
  tag->SetTagName(lower);
  tag->SetClassName("Z" + lower.str().substr(1));
  return tag;
}

class ScopedTagFactory {
 public:
  ScopedTagFactory() {
    InstallTagFactory(MakeRecordingTag);
    AskedTags().clear();
    Generated().clear();
  }
  ~ScopedTagFactory() { InstallTagFactory(nullptr); }
  ScopedTagFactory(const ScopedTagFactory&) = delete;
  ScopedTagFactory& operator=(const ScopedTagFactory&) = delete;
};

// One line per part, indented by depth: the tag name (or "text"), begin and
// text line, the attributes, and the text (line feeds as "\n"; blanks at the
// ends of lines left out, which a CRLF copy of a template has in place of
// its CRs).
inline void DumpPart(const GPagePart& part, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ');
  out += part.GetTagName().IsEmpty() ? std::string("text") : part.GetTagName().str();
  out += " " + std::to_string(part.GetBeginLine()) + "/" + std::to_string(part.GetTextLine());
  if (const auto* tag = dynamic_cast<const RecordingTag*>(&part)) {
    for (const auto& [name, value] : tag->GetAttributes()) out += " " + name + "=[" + value + "]";
  }
  std::string text = part.GetText().str();
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      shown += "\\n";
    } else {
      shown += text[i];
    }
  }
  if (!shown.empty()) out += " \"" + shown + "\"";
  out += "\n";
  for (const std::unique_ptr<GPagePart>& child : part.GetChildren()) DumpPart(*child, depth + 1, out);
}

inline std::string DumpTree(const GPagePart& root) {
  std::string out;
  DumpPart(root, 0, out);
  return out;
}

// `text` parsed as the page "/t.zml" (physical file "/app/t.zml"); the parse
// errors raise.
inline std::unique_ptr<GPageTree> ParseTemplate(const std::string& text, TemplateOptions options = {}) {
  auto tree = std::make_unique<GPageTree>(GStr("/t.zml"), GStr("/app/t.zml"));
  std::string bytes = text;
  FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  try {
    TemplateParser(*tree, file, options).ParseFile();
  } catch (...) {
    fclose(file);
    throw;
  }
  fclose(file);
  return tree;
}

// The first part of class `Tag` below `part`, depth first; null for none.
template <class Tag>
Tag* FindTag(const GPagePart& part) {
  for (const auto& child : part.GetChildren()) {
    if (auto* found = dynamic_cast<Tag*>(child.get())) return found;
    if (Tag* below = FindTag<Tag>(*child)) return below;
  }
  return nullptr;
}

// ParseTemplate, then prepared for requests as page models prepare trees.
inline std::unique_ptr<GPageTree> PrepareTemplate(const std::string& text) {
  std::unique_ptr<GPageTree> tree = ParseTemplate(text);
  tree->GetRoot()->Prepare();
  tree->GetRoot()->TakeTreeSanityBackup();
  return tree;
}
