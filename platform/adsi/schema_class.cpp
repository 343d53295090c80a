// Object classes of the server's schema as IADsClass objects.
#include <ldap_schema.h>
#include <strings.h>

#include <map>

#include "platform/adsi/directory_object.h"
#include "platform/com/guid_text.h"

namespace adsi {
namespace {

// One parsed object-class definition.
struct ClassDefinition {
  std::string name;
  std::string oid;
  std::string description;
  int kind = LDAP_SCHEMA_STRUCTURAL;
  std::vector<std::string> superiors;
  std::vector<std::string> must;
  std::vector<std::string> may;
  // All names of the class; `name` is the first of them, or the OID when there are none.
  std::vector<std::string> names;
};

std::vector<std::string> Strings(char** list) {
  std::vector<std::string> strings;
  // Accepts a null list as well as a null-terminated one, since the parser leaves absent parts
  // null.
  for (char** item = list; item && *item; ++item) strings.emplace_back(*item);
  return strings;
}

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which a plain char may hold for
  // non-ASCII bytes.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every definition the server holds, by lower-cased name and by OID.
std::map<std::string, ClassDefinition> ParseDefinitions(const std::vector<std::string>& texts) {
  std::map<std::string, ClassDefinition> classes;
  for (const std::string& text : texts) {
    int code = 0;
    const char* where = nullptr;
    LDAPObjectClass* parsed = ldap_str2objectclass(text.c_str(), &code, &where, LDAP_SCHEMA_ALLOW_ALL);
    // A definition that cannot be parsed is skipped, so one odd entry does not hide the rest of
    // the schema.
    if (!parsed) continue;
    ClassDefinition definition;
    definition.names = Strings(parsed->oc_names);
    definition.name = definition.names.empty() ? parsed->oc_oid : definition.names.front();
    definition.oid = parsed->oc_oid ? parsed->oc_oid : "";
    definition.description = parsed->oc_desc ? parsed->oc_desc : "";
    definition.kind = parsed->oc_kind;
    definition.superiors = Strings(parsed->oc_sup_oids);
    definition.must = Strings(parsed->oc_at_oids_must);
    definition.may = Strings(parsed->oc_at_oids_may);
    ldap_objectclass_free(parsed);
    for (const std::string& name : definition.names) classes[Lower(name)] = definition;
    classes[definition.oid] = definition;
  }
  return classes;
}

// Active Directory's objectClassCategory of a kind.
const char* Category(int kind) {
  switch (kind) {
    case LDAP_SCHEMA_ABSTRACT: return "2";
    case LDAP_SCHEMA_AUXILIARY: return "3";
    // Structural classes, and kinds not listed, get "1". The numbers are texts because the cache
    // stores strings.
    default: return "1";
  }
}

// Appends in order and ignores case, keeping the spelling that came first: {cn, sn} with {CN, o}
// gives {cn, sn, o}.
void AddOnce(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const std::string& name : more) {
    const bool held = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& old) { return strcasecmp(old.c_str(), name.c_str()) == 0; });
    if (!held) names.push_back(name);
  }
}

// Refresh fills the cache, name_ and the two attribute lists together from one reading of the
// schema. The getters for the lists do not load anything themselves; they rely on OpenSchemaClass
// calling GetInfo before it hands the object out.
class SchemaClass final : public DirectoryObject<IADsClass> {
 public:
  explicit SchemaClass(Binding binding) : DirectoryObject(std::move(binding)) {}

  HRESULT get_Name(BSTR* name) override {
    std::lock_guard hold(lock_);
    // Gives the server's spelling once the class is read, and the name from the path until then.
    return GiveText(name_.empty() ? binding_.path.class_name : name_, name);
  }
  HRESULT get_Class(BSTR* name) override { return GiveText("Class", name); }
  HRESULT get_GUID(BSTR*) override { return E_ADS_PROPERTY_NOT_SUPPORTED; }
  HRESULT get_ADsPath(BSTR* path) override {
    // Built from binding_ alone, which is const, so no lock is needed.
    return GiveText(SchemaClassPath(binding_.path, binding_.path.class_name), path);
  }
  HRESULT get_Parent(BSTR* path) override { return GiveText(SchemaPath(binding_.path), path); }
  HRESULT get_Schema(BSTR*) override { return E_ADS_PROPERTY_NOT_SUPPORTED; }
  // The schema changes through the server's own configuration.
  HRESULT SetInfo() override { return E_ACCESSDENIED; }
  HRESULT get_PrimaryInterface(BSTR* iid) override { return GiveText(GuidToText(IID_IADs), iid); }
  HRESULT get_MandatoryProperties(VARIANT* names) override {
    std::lock_guard hold(lock_);
    // The result is an array even for one name or none, unlike what Get returns for a single
    // value.
    return names ? ValuesToArray(mandatory_, *names) : E_POINTER;
  }
  HRESULT get_OptionalProperties(VARIANT* names) override {
    std::lock_guard hold(lock_);
    return names ? ValuesToArray(optional_, *names) : E_POINTER;
  }

 private:
  HRESULT Refresh() override {
    std::unique_ptr<LdapConnection> connection;
    std::vector<std::string> texts;
    HRESULT read = LdapConnection::Open(binding_.path, binding_.credentials, connection);
    if (SUCCEEDED(read)) read = connection->ObjectClassDefinitions(texts);
    if (FAILED(read)) return read;
    const std::map<std::string, ClassDefinition> classes = ParseDefinitions(texts);
    // OIDs contain only digits and dots, so lower-casing leaves them intact and the path may name
    // a class either way. Until the class is found nothing in the object has changed, and a failed
    // refresh keeps the earlier state.
    const auto found = classes.find(Lower(binding_.path.class_name));
    if (found == classes.end()) return E_ADS_UNKNOWN_OBJECT;
    const ClassDefinition& definition = found->second;
    name_ = definition.name;
    // mustContain and mayContain hold only what this class declares itself; inherited attributes
    // appear only in the lists Inherit builds. A class without superiors gets a subClassOf with no
    // values, which Get reports as not found.
    DirectoryAttributes attributes = {
        {"lDAPDisplayName", {definition.name}},
        {"governsID", {definition.oid}},
        {"subClassOf", definition.superiors},
        {"mustContain", definition.must},
        {"mayContain", definition.may},
        {"objectClassCategory", {Category(definition.kind)}},
    };
    if (!definition.description.empty()) attributes.push_back({"description", {definition.description}});
    cache_.Load(std::move(attributes));
    // `definition` and the pointers Inherit collects lead into `classes`, so this must run while
    // the map is alive.
    Inherit(classes, definition);
    return S_OK;
  }

  // The attributes of the class and of its superclasses, nearest first.
  void Inherit(const std::map<std::string, ClassDefinition>& classes, const ClassDefinition& definition) {
    // GetInfo may be called again, and without clearing, attributes since dropped from the schema
    // would remain.
    mandatory_.clear();
    optional_.clear();
    std::vector<const ClassDefinition*> pending = {&definition};
    std::vector<std::string> seen;
    while (!pending.empty()) {
      const ClassDefinition* next = pending.front();
      // Taking from the front and adding at the back walks level by level: the class, then its
      // direct superiors, then theirs.
      pending.erase(pending.begin());
      // A class reached by two paths is handled once, and a loop in the superiors comes to an end.
      if (std::find(seen.begin(), seen.end(), next->oid) != seen.end()) continue;
      seen.push_back(next->oid);
      AddOnce(mandatory_, next->must);
      AddOnce(optional_, next->may);
      for (const std::string& superior : next->superiors) {
        const auto found = classes.find(Lower(superior));
        // A superior the server does not define is passed over, and the lists are built from the
        // rest.
        if (found != classes.end()) pending.push_back(&found->second);
      }
    }
  }

  std::string name_;
  std::vector<std::string> mandatory_;
  std::vector<std::string> optional_;
};

}  // namespace

HRESULT OpenSchemaClass(Binding binding, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Attach takes over the new object's first reference and releases it on return. QueryInterface
  // adds the caller's own, so on failure the object is destroyed here.
  ComPtr<SchemaClass> klass = ComPtr<SchemaClass>::Attach(new SchemaClass(std::move(binding)));
  // Reading now makes an unknown class or an unreachable server fail the open itself.
  const HRESULT read = klass->GetInfo();
  if (FAILED(read)) return read;
  return klass->QueryInterface(iid, object);
}

}  // namespace adsi
