// GComClass: one kind of automation object, shared by every object of its
// kind and every request: it creates or finds such objects and keeps their
// member table (methods, getters and setters) read from the type
// information, or asks a live object by name when there is none.
//
// Made by the COM map (com_map.h) from a ProgID, a braced CLSID or a braced
// interface identifier. The MSXML flag (calls run inside the process-wide COM
// critical section) comes from a text that begins with "Msxml" or "IXML" in
// any case, from such an interface name in the registry, or from an MSXML
// object that returned an object of this class.
//
// Self-check: the guarded fields (ProgID, CLSID, interface name, flags, the
// member table, the default member) have two checksums and a copy, renewed
// by every legitimate change under the class's mutex; CheckSanity raises W012
// after the corruption report when they differ (failure 1: the fields'
// checksum; 2: the members' checksum, "(identical)" copy; 3: the copy).
// Every member also checks itself when a lookup meets it, so an access
// (CheckAccessSanity) covers the fields, the names and the member it uses
// without walking the whole table; the full walk runs when the map hands
// the class out and on the overview. A check compares with the copies
// first and computes the checksums only when something differs, to word
// the report.
//
// Member tables are complete before another thread reads them: a walk holds
// the class's mutex, which every lookup takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/com/gcom_entity.h"
#include "engine/com/gcom_method.h"
#include "platform/com/dispatch.h"
#include "engine/values/model/zen_item.h"
#include "platform/com/type_info.h"

class GComTypeLib;
class GComObjInstance;

class GComClass : public GComEntity {
 public:
  // A class of that ProgID (or CLSID text), not yet resolved.
  explicit GComClass(const char* text);
  // A class without ProgID, for an object without type information.
  GComClass();
  ~GComClass() override;

  // The CLSID from the ProgID text: a braced CLSID is read as it stands
  // (and its registered ProgID replaces the text), else the ProgID is looked
  // up; S009 when it is unknown.
  void ResolveCLSID();

  // A new object of the class (S011 when it cannot be made, S010 without
  // IDispatch); reads the member table from the first object.
  refptr<GComObjInstance> CreateInstance(uint32_t context);
  // The running object of the class, or null when none runs.
  refptr<GComObjInstance> FindInstance();
  // The constant of that name of the class's type library, or null.
  refptr<ZenItem> FindConstant(const char* name);
  // CheckAccessSanity, then FindConstant, with one hold of the mutex.
  refptr<ZenItem> CheckAndFindConstant(const char* name);
  // What a property read of `name` reads: the library's constant of that
  // name, else the first getter (kInvokePropertyGet, no argument), else the
  // first method without arguments (FindMethod with those masks); neither
  // when the name has none of them. CheckAccessSanity runs first. What the
  // tables gave is kept for the next read of the same name until the class
  // changes; a member asked of the object is not.
  struct PropertyReader {
    refptr<ZenItem> constant;
    refptr<GComMethod> member;
  };
  PropertyReader FindPropertyReader(IDispatch* object, const char* name);
  // The member a method call of `name` with `count` arguments calls: the
  // first method, else getter, else setter that takes them (FindMethod);
  // null when none does. CheckAccessSanity runs first; kept as
  // FindPropertyReader keeps its findings, per name and count.
  refptr<GComMethod> FindCallee(IDispatch* object, const char* name, int count);

  // Member tables (gcom_class_members.cpp).
  void InitMethods(IDispatch* object);
  void InitMethods(ITypeInfo* info, TYPEATTR* attributes, const char* library_name);
  void ResolveType(ITypeInfo* info, const TYPEDESC* description, GComParam& param);
  // The first member of that name whose kind shares a bit with `mask` (0:
  // any) and that takes `count` arguments (-1: any); null when the name's
  // members all misfit; a name the table lacks is asked of the object.
  refptr<GComMethod> FindMethod(IDispatch* object, const char* name, int32_t mask, int count);
  // A member made from the object's answer for the name (not stored); null
  // for an unknown name, S017 when the object fails otherwise.
  refptr<GComMethod> PrepDispatch(IDispatch* object, const char* name);
  void ListMethods(ZenItem& result, bool verbose);
  void ListProperties(ZenItem& result, bool verbose);

  void Backup();
  void CheckSanity();
  void CheckAccessSanity();

  const GStr& GetProgId() const { return prog_id_; }
  const CLSID& GetClsid() const { return guarded_.clsid; }
  const GStr& GetInterfaceName() const { return interface_name_; }
  bool IsMsxml() const { return guarded_.msxml; }
  void SetMsxml();
  refptr<GComTypeLib> GetTypeLib();

  void Unload() override;
  GStr Display() const override;

 private:
  // The fields whose bytes the first checksum and the copy cover.
  struct Guarded {
    CLSID clsid;
    bool msxml;
    bool methods_initialised;
    const char* prog_id;
    const char* interface_name;
    const void* members;
    const GComMethod* default_member;
    size_t member_count;
  };
  Guarded TakeGuarded() const;
  uint16_t ChecksumNames() const;
  uint16_t ChecksumMembers() const;
  // The failure number of the fields' checks (0: sound), `found` filled.
  int CheckFields(Guarded& found) const;
  // CheckAccessSanity's check, the mutex held.
  void CheckAccessHeld() const;
  // The finding kept under `key`, after CheckAccessSanity; else what
  // `find(library)` gives, kept when the tables gave it.
  template <class Find>
  PropertyReader FindKept(const std::string& key, const Find& find);
  [[noreturn]] void RaiseSanityFailure(int failure, const Guarded& found) const;
  void AddMember(refptr<GComMethod> method);
  void AddVariableMembers(ITypeInfo* info, TYPEATTR* attributes);
  void AddFunctionMember(ITypeInfo* info, FUNCDESC* function);
  void ReadInterfaceName(const char* library_name);
  void Touch();

  refptr<GComTypeLib> type_lib_;
  GStr prog_id_;
  GStr interface_name_;
  Guarded guarded_{};
  std::unordered_map<std::string, std::vector<refptr<GComMethod>>> members_;
  std::vector<GComMethod*> member_order_;  // every entry in the order added
  refptr<GComMethod> default_member_;
  uint16_t fields_checksum_ = 0;
  uint16_t member_checksum_ = 0;
  uint16_t names_checksum_ = 0;
  Guarded backup_{};
  // Copies of the names the checksums cover: an access that finds the
  // fields and the names as copied needs no checksum.
  std::string prog_id_copy_;
  std::string interface_name_copy_;
  std::atomic<int64_t> last_used_{0};  // seconds since 1970; set by any thread
  // FindKept's findings, under the mutex; emptied by every change (Backup),
  // whose count tells a finding made across a change, which is not kept.
  std::unordered_map<std::string, PropertyReader> kept_;
  uint64_t changes_ = 0;
};
