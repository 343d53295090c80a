/*
 * Parses the line-based text form of a type library into a TypeLibrary. Reader takes one line at a
 * time: the library line comes first, then declarations, and `open_` remembers the enum or
 * interface whose members are being read until "end". Names used as types or bases may be declared
 * later in the text, so they are queued and turned into indices by Resolve after the last line,
 * which then seals the library. An error throws SyntaxError, which LoadTypeLibFromText turns into
 * a failure code and a message with the line number.
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/com/guid_text.h"
#include "platform/com/name_case.h"
#include "platform/com/type_library.h"
#include "platform/com/type_library_model.h"

namespace {

// Thrown by Fail and caught in LoadTypeLibFromText, so it does not leave this unit.
struct SyntaxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BaseType {
  const char* name;
  VARTYPE vt;
};
// ReadType compares these spellings exactly, with case, whereas declared type names are found
// without regard to case. "Long" is therefore not VT_I4 but a reference to a declared type of that
// name.
constexpr BaseType kBaseTypes[] = {
    {"void", VT_VOID},     {"HRESULT", VT_HRESULT}, {"SCODE", VT_ERROR},     {"short", VT_I2},
    {"long", VT_I4},       {"int", VT_INT},         {"hyper", VT_I8},        {"char", VT_I1},
    {"byte", VT_UI1},      {"ushort", VT_UI2},      {"ulong", VT_UI4},       {"uint", VT_UINT},
    {"uhyper", VT_UI8},    {"float", VT_R4},        {"double", VT_R8},       {"currency", VT_CY},
    {"date", VT_DATE},     {"decimal", VT_DECIMAL}, {"BSTR", VT_BSTR},       {"bool", VT_BOOL},
    {"VARIANT", VT_VARIANT}, {"IUnknown", VT_UNKNOWN}, {"IDispatch", VT_DISPATCH},
};

// Where a type description starts: the descriptions live in vectors that
// grow while the text is read, so a place is kept as indices, not pointers.
struct TypePlace {
  // A plain pointer is enough here, because the library holds each type in its own allocation.
  TypeDescription* type;
  int function = -1;  // with `param` -1: the function's result
  int param = -1;
  int variable = -1;  // neither function nor variable: the alias's type
};

// A name used as a type, resolved once every declaration is read.
struct PendingReference {
  TypePlace place;
  std::string name;
  // Kept because resolution happens after the last line, when `line_` no longer shows where the
  // name was used.
  int line;
};

// Finds the outermost TYPEDESC of a place again. Call it once the vectors have stopped growing, or
// use the result at once, since the reference points into them.
TYPEDESC& RootOf(const TypePlace& place) {
  TypeDescription& type = *place.type;
  if (place.function >= 0) {
    TypeFunction& function = type.functions[place.function];
    return place.param >= 0 ? function.params[place.param].tdesc : function.desc.elemdescFunc.tdesc;
  }
  if (place.variable >= 0) return type.variables[place.variable].desc.elemdescVar.tdesc;
  return type.attr.tdescAlias;
}

class Reader {
 public:
  explicit Reader(TypeLibrary& library) : library_(library) {}

  // Runs both passes: the lines first, then the queued names. A declaration still open at the end
  // is an error, as is a text with no library line.
  void Read(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
      // Counted before the line is read, so lines are numbered from 1 and blank or comment lines
      // count too.
      ++line_;
      const size_t comment = line.find('#');
      if (comment != std::string::npos) line.erase(comment);
      ReadLine(line);
    }
    if (open_) Fail("\"end\" missing before the end of the text");
    if (!has_library_) Fail("no library line");
    Resolve();
  }

  int line() const { return line_; }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw SyntaxError(what); }

  static std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }

  GUID ReadGuid(const std::string& text) const {
    GUID guid;
    if (!ParseGuidText(text, guid)) Fail("\"" + text + "\" is no braced GUID");
    return guid;
  }

  long long ReadInteger(const std::string& text) const {
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // The range spans signed and unsigned 32-bit values, so both -4 and 0xFFFFFFFC pass and become
    // the same number when cast to int32_t. `*end` rejects trailing characters, and errno reports
    // values beyond long long.
    if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > UINT32_MAX) {
      Fail("\"" + text + "\" is no integer");
    }
    return value;
  }

  // The flags after a declaration: each must be among `allowed`.
  uint32_t ReadFlags(const std::vector<std::string>& words, size_t from,
                     std::initializer_list<std::pair<const char*, uint32_t>> allowed) const {
    // With `from` at or past the end of the words the loop does not run and the result is 0, so
    // flags are optional everywhere.
    uint32_t flags = 0;
    for (size_t i = from; i < words.size(); ++i) {
      bool known = false;
      for (const auto& [name, bit] : allowed) {
        if (SameNameNoCase(words[i], name)) {
          flags |= bit;
          known = true;
        }
      }
      if (!known) Fail("unknown word \"" + words[i] + "\"");
    }
    return flags;
  }

  // Picks the handler from the state first and the keyword second. "end" is tested before the
  // member readers, so it cannot serve as the first word of a member line.
  void ReadLine(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) return;
    const std::string& keyword = words[0];
    if (!has_library_) {
      if (keyword != "library") Fail("the text must begin with the library line");
      ReadLibrary(words);
    } else if (keyword == "end") {
      if (!open_ || words.size() != 1) Fail("\"end\" without a declaration to end");
      // Enums and interfaces are closed by "end"; alias and coclass take a single line and never
      // set `open_`.
      open_ = nullptr;
    } else if (open_ && open_->attr.typekind == TKIND_ENUM) {
      ReadEnumLine(words);
    } else if (open_) {
      ReadInterfaceLine(line, words);
    } else if (keyword == "enum") {
      if (words.size() < 2) Fail("enum without name");
      open_ = &NewType(words[1], TKIND_ENUM, GUID_NULL);
      open_->attr.wTypeFlags = static_cast<uint16_t>(ReadFlags(words, 2, {{"restricted", TYPEFLAG_FRESTRICTED}}));
    } else if (keyword == "interface") {
      if (words.size() < 3) Fail("interface needs a name and an IID");
      // 0x10000 lies above the 16 bits of wTypeFlags. It serves only to carry "dispatch" out of
      // ReadFlags, where it selects the type kind, and is masked off before the flags are stored.
      const uint32_t flags = ReadFlags(
          words, 3, {{"dispatch", 0x10000}, {"dual", TYPEFLAG_FDUAL}, {"restricted", TYPEFLAG_FRESTRICTED}});
      open_ = &NewType(words[1], (flags & 0x10000) ? TKIND_DISPATCH : TKIND_INTERFACE, ReadGuid(words[2]));
      open_->attr.wTypeFlags = static_cast<uint16_t>(flags & 0xFFFF);
    } else if (keyword == "alias") {
      if (words.size() < 4 || words[2] != "=") Fail("alias needs \"alias <Name> = <type>\"");
      TypeDescription& alias = NewType(words[1], TKIND_ALIAS, GUID_NULL);
      // The words are joined without spaces, so "long *" reads the same as "long*". A TypePlace
      // with only the type set means the alias's own description.
      ReadType(JoinFrom(words, 3), alias.attr.tdescAlias, alias, TypePlace{&alias});
    } else if (keyword == "coclass") {
      if (words.size() != 5) Fail("coclass needs a name, a CLSID, a ProgID and an interface");
      TypeDescription& coclass = NewType(words[1], TKIND_COCLASS, ReadGuid(words[2]));
      coclass.prog_id = words[3];
      // The coclass's interface goes through the same queue as "inherits" and ends up in
      // `implemented`.
      pending_inherits_.push_back({&coclass, words[4], line_});
    } else {
      Fail("unknown declaration \"" + keyword + "\"");
    }
  }

  static std::string JoinFrom(const std::vector<std::string>& words, size_t from) {
    std::string joined;
    for (size_t i = from; i < words.size(); ++i) joined += words[i];
    return joined;
  }

  void ReadLibrary(const std::vector<std::string>& words) {
    if (words.size() != 4) Fail("library needs \"library <Name> {LIBID} <major>.<minor>\"");
    library_.name = words[1];
    library_.attr.guid = ReadGuid(words[2]);
    const size_t dot = words[3].find('.');
    if (dot == std::string::npos) Fail("the version needs \"<major>.<minor>\"");
    // "2.10" gives major 2 and minor 10: the two sides of the dot are separate integers, not a
    // decimal fraction.
    library_.attr.wMajorVerNum = static_cast<uint16_t>(ReadInteger(words[3].substr(0, dot)));
    library_.attr.wMinorVerNum = static_cast<uint16_t>(ReadInteger(words[3].substr(dot + 1)));
    has_library_ = true;
  }

  TypeDescription& NewType(const std::string& name, TYPEKIND kind, const GUID& guid) {
    // FindType ignores case, so two names that differ only in case also clash; later lookups could
    // not tell them apart.
    if (library_.FindType(name) >= 0) Fail("\"" + name + "\" is declared twice");
    return library_.AddType(name, kind, guid);
  }

  void ReadEnumLine(const std::vector<std::string>& words) {
    // The word count separates a base from a member: "inherits Other" has two words, while
    // "inherits = 3" has three and declares a member called inherits.
    if (words[0] == "inherits" && words.size() == 2) {
      pending_inherits_.push_back({open_, words[1], line_});
      return;
    }
    if (words.size() < 3 || words[1] != "=") Fail("an enum member needs \"<Name> = <integer>\"");
    TypeVariable& member = open_->variables.emplace_back();
    member.name = words[0];
    // Members are numbered from 0 in order of declaration; the new one is already in the vector,
    // hence the - 1.
    member.desc.memid = static_cast<MEMBERID>(open_->variables.size() - 1);
    member.desc.varkind = VAR_CONST;
    member.desc.wVarFlags = static_cast<uint16_t>(ReadFlags(words, 3, {{"restricted", VARFLAG_FRESTRICTED}}));
    member.desc.elemdescVar.tdesc.vt = VT_I4;
    member.value.vt = VT_I4;
    member.value.lVal = static_cast<int32_t>(ReadInteger(words[2]));
  }

  void ReadInterfaceLine(const std::string& line, const std::vector<std::string>& words) {
    const std::string& keyword = words[0];
    if (keyword == "inherits" && words.size() == 2) {
      pending_inherits_.push_back({open_, words[1], line_});
    } else if (keyword == "method" || keyword == "propget" || keyword == "propput" || keyword == "propputref") {
      ReadFunction(line, keyword);
    } else if (keyword == "property" && words.size() >= 4) {
      // The variable is added before its type is read, because VariablePlace names the last
      // element of the vector.
      TypeVariable& property = open_->variables.emplace_back();
      property.desc.memid = static_cast<MEMBERID>(ReadInteger(words[1]));
      property.desc.varkind = VAR_DISPATCH;
      ReadType(words[2], property.desc.elemdescVar.tdesc, *open_, VariablePlace());
      property.name = words[3];
      property.desc.wVarFlags = static_cast<uint16_t>(
          ReadFlags(words, 4, {{"readonly", VARFLAG_FREADONLY}, {"restricted", VARFLAG_FRESTRICTED}}));
    } else if (keyword == "const" && words.size() >= 5 && words[3] == "=") {
      TypeVariable& constant = open_->variables.emplace_back();
      // Constants have no id in the text, so one is made from the variable count, which includes
      // this constant and earlier properties. After two properties the first constant gets
      // 0x40000003.
      constant.desc.memid = static_cast<MEMBERID>(0x40000000 + open_->variables.size());
      constant.desc.varkind = VAR_CONST;
      ReadType(words[1], constant.desc.elemdescVar.tdesc, *open_, VariablePlace());
      constant.name = words[2];
      // Taken from the raw line, because splitting into words would lose the spaces inside a
      // quoted text.
      const std::string value = line.substr(line.find('=') + 1);
      const size_t quote = value.find('"');
      if (quote != std::string::npos) {
        // Searching from the right keeps inner quotes as part of the text. Finding the opening
        // quote again means there is no closing one.
        const size_t close = value.rfind('"');
        if (close == quote) Fail("unterminated text");
        constant.value.vt = VT_BSTR;
        // The type owns this string from here on; its destructor clears the VARIANT.
        constant.value.bstrVal = BstrFromSystemText(value.substr(quote + 1, close - quote - 1));
      } else {
        constant.value.vt = VT_I4;
        constant.value.lVal = static_cast<int32_t>(ReadInteger(words[4]));
      }
    } else {
      Fail("unknown member \"" + keyword + "\"");
    }
  }

  // The last variable, or a parameter (-1: the result) of the last function, of the open type.
  TypePlace VariablePlace() const {
    return TypePlace{open_, -1, -1, static_cast<int>(open_->variables.size()) - 1};
  }
  TypePlace FunctionPlace(int param) const {
    return TypePlace{open_, static_cast<int>(open_->functions.size()) - 1, param, -1};
  }

  void ReadFunction(const std::string& line, const std::string& keyword) {
    size_t open = line.find('(');
    // In "propget 3 SAFEARRAY(long) Items()" the first parenthesis follows SAFEARRAY and is
    // skipped, so the second one opens the parameters. Nested arrays are passed over in the same
    // way.
    while (open != std::string::npos && open >= 9 && line.compare(open - 9, 9, "SAFEARRAY") == 0) {
      open = line.find('(', open + 1);  // the result's array type, not the parameter list
    }
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) Fail("parameters need ( )");
    const std::vector<std::string> head = Words(line.substr(0, open));
    // The four words are kind, id, result type and name, so the result type must be written
    // without spaces.
    if (head.size() != 4) Fail("a function needs \"<kind> <dispid> <type> <Name>(...)\"");
    TypeFunction& function = open_->functions.emplace_back();
    function.desc.memid = static_cast<MEMBERID>(ReadInteger(head[1]));
    function.desc.invkind = keyword == "method"    ? INVOKE_FUNC
                            : keyword == "propget" ? INVOKE_PROPERTYGET
                            : keyword == "propput" ? INVOKE_PROPERTYPUT
                                                   : INVOKE_PROPERTYPUTREF;
    function.desc.funckind = open_->attr.typekind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    // The function is already the last element, which FunctionPlace relies on; -1 selects its
    // result.
    ReadType(head[2], function.desc.elemdescFunc.tdesc, *open_, FunctionPlace(-1));
    // The function's own name must go in before any parameter, since lookups take names[0] as the
    // function and names[p] as parameter p - 1.
    function.names.push_back(head[3]);
    function.desc.wFuncFlags =
        static_cast<uint16_t>(ReadFlags(Words(line.substr(close + 1)), 0, {{"restricted", FUNCFLAG_FRESTRICTED}}));
    std::string parameters = line.substr(open + 1, close - open - 1);
    size_t start = 0;
    // Blank text between the parentheses means no parameters, and blank text after a last comma
    // also ends the list.
    while (parameters.find_first_not_of(" \t", start) != std::string::npos) {
      size_t comma = parameters.find(',', start);
      const size_t bracket = parameters.find('[', start);
      // Commas inside the flags do not separate parameters. In "[in,out] long* a, long b" the
      // first comma lies behind the bracket, so the search restarts after "]" and finds the one
      // before "long b".
      if (bracket != std::string::npos && bracket < comma) {
        const size_t end_bracket = parameters.find(']', bracket);
        if (end_bracket == std::string::npos) Fail("\"]\" missing");
        comma = parameters.find(',', end_bracket);
      }
      ReadParameter(parameters.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                    function);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }

  void ReadParameter(const std::string& text, TypeFunction& function) {
    std::string rest = text;
    uint16_t flags = 0;
    const size_t bracket = rest.find('[');
    if (bracket != std::string::npos) {
      const size_t end = rest.find(']');
      std::string list = rest.substr(bracket + 1, end - bracket - 1);
      for (char& c : list) {
        // Turns "in,out" into "in out", so that Words can split the flags.
        if (c == ',') c = ' ';
      }
      flags = static_cast<uint16_t>(ReadFlags(Words(list), 0,
                                              {{"in", PARAMFLAG_FIN},
                                               {"out", PARAMFLAG_FOUT},
                                               {"retval", PARAMFLAG_FRETVAL},
                                               {"optional", PARAMFLAG_FOPT}}));
      rest = rest.substr(end + 1);
    }
    const std::vector<std::string> words = Words(rest);
    if (words.size() != 2) Fail("a parameter needs \"[flags] <type> <name>\"");
    ELEMDESC& param = function.params.emplace_back();
    // The parameter was just added, so its index is size - 1: the first one gets 0. The reference
    // `param` stays valid because ReadType adds no parameters.
    ReadType(words[0], param.tdesc, *open_, FunctionPlace(static_cast<int>(function.params.size()) - 1));
    param.paramdesc.wParamFlags = flags;
    if (flags & PARAMFLAG_FOPT) ++function.desc.cParamsOpt;
    function.names.push_back(words[1]);
  }

  // Reads "<base or name or SAFEARRAY(type)>" followed by "*"s into `node`,
  // which lies at `place` or below it.
  void ReadType(std::string text, TYPEDESC& node, TypeDescription& owner, const TypePlace& place) {
    int pointers = 0;
    // Stars are counted from the right and each becomes a VT_PTR node around the rest: "long**"
    // gives pointer, pointer, VT_I4. The first node is the caller's, the others come from the
    // owner.
    while (!text.empty() && text.back() == '*') {
      text.pop_back();
      ++pointers;
    }
    TYPEDESC* target = &node;
    for (int i = 0; i < pointers; ++i) {
      target->vt = VT_PTR;
      target->lptdesc = owner.NewTypeNode();
      target = target->lptdesc;
    }
    if (text.rfind("SAFEARRAY(", 0) == 0 && text.back() == ')') {
      target->vt = VT_SAFEARRAY;
      target->lptdesc = owner.NewTypeNode();
      // Drops the 10 characters of "SAFEARRAY(" and the closing one: of the 15 in
      // "SAFEARRAY(long)", 4 remain, "long". The place is passed on unchanged, since it names the
      // root and not the inner node.
      ReadType(text.substr(10, text.size() - 11), *target->lptdesc, owner, place);
      return;
    }
    for (const BaseType& base : kBaseTypes) {
      if (text == base.name) {
        target->vt = base.vt;
        return;
      }
    }
    if (text.empty()) Fail("type missing");
    target->vt = VT_USERDEFINED;
    // The type's index may not be known yet, so only the root's place and the name are recorded;
    // Resolve fills in hreftype.
    pending_references_.push_back({place, text, line_});
  }

  void Resolve() {
    for (const PendingReference& reference : pending_references_) {
      const int index = library_.FindType(reference.name);
      // Set back to the line that used the name, so that Fail reports that line and not the last
      // one read.
      line_ = reference.line;
      if (index < 0) Fail("unknown type \"" + reference.name + "\"");
      // Each description is a single chain of pointers and arrays, so following it from the root
      // ends at the user-defined node that ReadType left open.
      TYPEDESC* node = &RootOf(reference.place);
      while (node->vt == VT_PTR || node->vt == VT_SAFEARRAY) node = node->lptdesc;
      node->hreftype = static_cast<HREFTYPE>(index);
    }
    for (const PendingInherit& inherit : pending_inherits_) {
      const int index = library_.FindType(inherit.name);
      line_ = inherit.line;
      if (index < 0) Fail("unknown type \"" + inherit.name + "\"");
      // The queue keeps the order of the text, so the bases of a type are stored in the order they
      // were written.
      inherit.type->implemented.push_back(static_cast<HREFTYPE>(index));
    }
    // Must come last: Seal counts `implemented`, which the loop above has just filled.
    library_.Seal();
  }

  struct PendingInherit {
    TypeDescription* type;
    std::string name;
    int line;
  };

  TypeLibrary& library_;
  int line_ = 0;
  bool has_library_ = false;
  TypeDescription* open_ = nullptr;
  std::vector<PendingReference> pending_references_;
  std::vector<PendingInherit> pending_inherits_;
};

// Both signatures mark binary type library files. Testing them first gives a clearer error than a
// complaint about the library line.
bool IsBinaryLibrary(std::string_view text) { return text.rfind("MSFT", 0) == 0 || text.rfind("SLTG", 0) == 0; }

}  // namespace

// The output stays null on failure, and `error` may be null when no message is wanted.
HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** library, std::string* error) {
  if (!library) return E_INVALIDARG;
  *library = nullptr;
  if (IsBinaryLibrary(text)) {
    if (error) *error = "a binary type library";
    return TYPE_E_UNSUPFORMAT;
  }
  // The smart pointer owns the half-built library, so a syntax error frees it; Detach passes the
  // reference to the caller on success.
  ComPtr<TypeLibrary> built = ComPtr<TypeLibrary>::Attach(new TypeLibrary);
  Reader reader(*built);
  try {
    reader.Read(text);
  } catch (const SyntaxError& failure) {
    if (error) *error = "line " + std::to_string(reader.line()) + ": " + failure.what();
    return TYPE_E_UNSUPFORMAT;
  }
  *library = built.Detach();
  return S_OK;
}
