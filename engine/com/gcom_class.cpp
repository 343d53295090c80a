/*
 * Creates or finds the automation objects of one class and answers lookups of its constants and
 * members, guarding its own fields with copies and checksums. A class starts from a text, gets its
 * CLSID from ResolveCLSID, and can read its member table from the first object it wraps. Property
 * reads and method calls go through FindKept, which checks the fields, searches without the mutex
 * and keeps what the tables gave. Code that changes a guarded field must call Backup afterwards,
 * or the next check reports corruption. The mutex has to be re-entrant, since some of its holders
 * call Backup, which takes it again.
 */
#include "engine/com/gcom_class.h"

#include <strings.h>

#include <cstring>

#include "engine/com/com_errors.h"
#include "engine/com/com_map.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/com/gcom_type_lib.h"
#include "engine/core/trace/memory_corruption.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"
#include "platform/com/class_table.h"
#include "platform/text/codepage.h"
#include "platform/time/clock.h"

namespace {

bool IsMsxmlName(const char* text) {
  return text && (strncasecmp(text, "Msxml", 5) == 0 || strncasecmp(text, "IXML", 4) == 0);
}

std::u16string Wide(const GStr& text) {
  std::u16string wide;
  platform::CodePageToUtf16(text.view(), platform::kSystemCodePage, wide);
  return wide;
}

[[noreturn]] void RaiseClassError(int number, const GStr& name, HRESULT result) {
  refptr<GErrMsg> error = NewComError('S', number);
  error->SetAttr("name", name);
  SetResultAttributes(*error, result);
  RaiseComError(error);
}

// The object's IDispatch wrapped with `klass`; S010 without one.
refptr<GComObjInstance> Wrap(IUnknown* object, GComClass& klass) {
  TraceLine("Finding IDispatch interface");
  IDispatch* dispatch = nullptr;
  const HRESULT result = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  // The reference passed in is used up on every path, so it goes before the test that may raise.
  object->Release();
  if (FAILED(result) || !dispatch) RaiseClassError(10, klass.GetProgId(), result);
  refptr<GComObjInstance> instance = new GComObjInstance(dispatch, &klass);
  dispatch->Release();  // the object holds its own
  return instance;
}

}  // namespace

// Backup runs even for a new class: without it the copies would still be empty and the first check
// would fail.
GComClass::GComClass(const char* text) : prog_id_(text) {
  guarded_.msxml = IsMsxmlName(text);
  Touch();
  Backup();
}

GComClass::GComClass() {
  Touch();
  Backup();
}

GComClass::~GComClass() = default;

void GComClass::Touch() { last_used_ = platform::CurrentClock().NowSeconds(); }

void GComClass::ResolveCLSID() {
  const std::u16string text = Wide(prog_id_);
  CLSID clsid{};
  // A text that is no CLSID falls through to the ProgID lookup. A CLSID without a registered
  // ProgID is accepted too, and prog_id_ then keeps the text as given.
  if (CLSIDFromString(text.c_str(), &clsid) == S_OK) {
    char16_t* registered = nullptr;
    if (ProgIDFromCLSID(clsid, &registered) == S_OK) {
      std::string narrow;
      platform::Utf16ToCodePage(registered, platform::kSystemCodePage, narrow);
      prog_id_ = narrow.c_str();
      CoTaskMemFree(registered);
    }
  } else {
    const HRESULT result = CLSIDFromProgID(text.c_str(), &clsid);
    if (FAILED(result)) RaiseClassError(9, prog_id_, result);
  }
  {
    Lock lock(*this);
    guarded_.clsid = clsid;
  }
  Backup();
}

refptr<GComObjInstance> GComClass::CreateInstance(uint32_t context) {
  TraceScope trace("GComClass::CreateInstance", [this] { return GStr::Format("progid='%s'", prog_id_.c_str()); });
  Touch();
  IUnknown* object = nullptr;
  const HRESULT result =
      CoCreateInstance(guarded_.clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(result) || !object) RaiseClassError(11, prog_id_, result);
  refptr<GComObjInstance> instance = Wrap(object, *this);
  // The flag is only a quick test here; InitMethods tests it again under the mutex, so a second
  // thread with its own first object does not read the table twice.
  if (!guarded_.methods_initialised) InitMethods(instance->GetDispatch());
  return instance;
}

refptr<GComObjInstance> GComClass::FindInstance() {
  TraceScope trace("GComClass::FindInstance", [this] { return GStr::Format("progid='%s'", prog_id_.c_str()); });
  Touch();
  IUnknown* object = nullptr;
  // Finding no running object is a normal answer and gives null, while a running object without
  // IDispatch still raises S010 in Wrap.
  if (FAILED(GetActiveObject(guarded_.clsid, nullptr, &object)) || !object) return nullptr;
  refptr<GComObjInstance> instance = Wrap(object, *this);
  if (!guarded_.methods_initialised) InitMethods(instance->GetDispatch());
  return instance;
}

refptr<ZenItem> GComClass::FindConstant(const char* name) {
  refptr<GComTypeLib> library = GetTypeLib();
  return library ? library->FindConstant(name) : nullptr;
}

refptr<ZenItem> GComClass::CheckAndFindConstant(const char* name) {
  refptr<GComTypeLib> library;
  {
    Lock lock(*this);
    CheckAccessHeld();
    // The copied pointer keeps the library alive, so the search itself can run after the mutex is
    // released.
    library = type_lib_;
  }
  return library ? library->FindConstant(name) : nullptr;
}

template <class Find>
GComClass::PropertyReader GComClass::FindKept(const std::string& key, const Find& find) {
  refptr<GComTypeLib> library;
  uint64_t changes;
  {
    Lock lock(*this);
    CheckAccessHeld();
    if (const auto found = kept_.find(key); found != kept_.end()) {
      if (found->second.member) found->second.member->CheckSanity();  // as a lookup that meets it
      return found->second;
    }
    // Library and change count are taken in the same hold as the check, so both describe one state
    // of the class.
    library = type_lib_;
    changes = changes_;
  }
  // The search runs without the mutex because it may end in PrepDispatch, which calls the live
  // object.
  const PropertyReader found = find(library);
  // A kInvokeByName member is one object's answer and may not hold for another object of the
  // class. Finding nothing is not kept either, so such a name is searched again each time.
  const bool from_tables = found.constant || (found.member && found.member->invoke_kind != kInvokeByName);
  if (from_tables) {
    Lock lock(*this);
    // If the count read above was 5 and a Backup during the search made it 6, the finding may come
    // from old tables; it is still returned, but not kept.
    if (changes == changes_) kept_.emplace(key, found);
  }
  return found;
}

// The key is the name as written, so "Count" and "count" are kept as two findings, although
// FindMethod ignores the case.
GComClass::PropertyReader GComClass::FindPropertyReader(IDispatch* object, const char* name) {
  return FindKept(name ? name : "", [&](const refptr<GComTypeLib>& library) {
    PropertyReader reader;
    reader.constant = library ? library->FindConstant(name) : nullptr;
    if (!reader.constant) {
      reader.member = FindMethod(object, name, kInvokePropertyGet, 0);
      if (!reader.member) reader.member = FindMethod(object, name, kInvokeFunc, 0);
    }
    return reader;
  });
}

refptr<GComMethod> GComClass::FindCallee(IDispatch* object, const char* name, int count) {
  // After a NUL, which no name holds: a call's key never meets a property's.
  std::string key = name ? name : "";
  key += '\0';
  // The count goes in as raw bytes: "item" with two arguments gives the four letters, the NUL and
  // the bytes of the int 2, apart from the key for "item" with one.
  key.append(reinterpret_cast<const char*>(&count), sizeof count);
  return FindKept(key, [&](const refptr<GComTypeLib>&) {
    PropertyReader callee;
    callee.member = FindMethod(object, name, kInvokeFunc, count);
    if (!callee.member) callee.member = FindMethod(object, name, kInvokePropertyGet, count);
    if (!callee.member) callee.member = FindMethod(object, name, kInvokePropertyPut | kInvokePropertyPutRef, count);
    return callee;
  }).member;
}

refptr<GComTypeLib> GComClass::GetTypeLib() {
  Lock lock(*this);
  return type_lib_;
}

void GComClass::SetMsxml() {
  // Returning early spares a Backup, which would empty the kept findings for no change.
  if (guarded_.msxml) return;
  {
    Lock lock(*this);
    guarded_.msxml = true;
  }
  Backup();
}

// The snapshot holds pointers and a count, not contents: it shows a replaced buffer or an added
// member, while altered text or an altered member is left to ChecksumNames and ChecksumMembers.
// Callers hold the mutex.
GComClass::Guarded GComClass::TakeGuarded() const {
  Guarded fields;
  std::memset(&fields, 0, sizeof fields);  // padding too: the checksum reads every byte
  fields.clsid = guarded_.clsid;
  fields.msxml = guarded_.msxml;
  fields.methods_initialised = guarded_.methods_initialised;
  fields.prog_id = prog_id_.c_str();
  fields.interface_name = interface_name_.c_str();
  fields.members = &members_;
  fields.default_member = default_member_.get();
  fields.member_count = member_order_.size();
  return fields;
}

uint16_t GComClass::ChecksumNames() const {
  return HashMemory16(prog_id_.c_str(), prog_id_.GetLength()) ^ HashMemory16(&guarded_.clsid, sizeof guarded_.clsid) ^
         HashMemory16(interface_name_.c_str(), interface_name_.GetLength());
}

uint16_t GComClass::ChecksumMembers() const {
  uint16_t checksum = ChecksumNames();
  if (default_member_) checksum ^= default_member_->MemberChecksum();
  for (const GComMethod* member : member_order_) checksum ^= member->MemberChecksum();
  return checksum;
}

void GComClass::Backup() {
  Lock lock(*this);
  // Findings made from the old tables must not outlive the change, and the raised count stops
  // FindKept from storing one it is still computing.
  kept_.clear();
  ++changes_;
  const Guarded fields = TakeGuarded();
  std::memcpy(&backup_, &fields, sizeof backup_);  // every byte, padding too
  fields_checksum_ = HashMemory16(&backup_, sizeof backup_);
  member_checksum_ = ChecksumMembers();
  names_checksum_ = ChecksumNames();
  prog_id_copy_.assign(prog_id_.c_str(), static_cast<size_t>(prog_id_.GetLength()));
  interface_name_copy_.assign(interface_name_.c_str(), static_cast<size_t>(interface_name_.GetLength()));
}

int GComClass::CheckFields(Guarded& found) const {
  found = TakeGuarded();
  // The names are compared as text as well, since equal pointers say nothing about the characters
  // behind them.
  if (std::memcmp(&found, &backup_, sizeof found) == 0 && prog_id_.view() == prog_id_copy_ &&
      interface_name_.view() == interface_name_copy_) {
    return 0;
  }
  if (HashMemory16(&found, sizeof found) != fields_checksum_) return 1;
  if (ChecksumNames() != names_checksum_) return 2;
  // Failure 3 means that the fields still match their checksum but not the copy. Getting past this
  // test means that only the name copies differ while both checksums agree, which counts as sound.
  if (std::memcmp(&found, &backup_, sizeof found) != 0) return 3;
  return 0;
}

void GComClass::CheckSanity() {
  Lock lock(*this);
  Guarded found;
  int failure = CheckFields(found);
  // The members are walked only after the fields have passed, because the walk follows the table's
  // own pointers.
  if (failure == 0 && ChecksumMembers() != member_checksum_) failure = 2;
  if (failure != 0) RaiseSanityFailure(failure, found);
}

void GComClass::CheckAccessSanity() {
  Lock lock(*this);
  CheckAccessHeld();
}

void GComClass::CheckAccessHeld() const {
  Guarded found;
  const int failure = CheckFields(found);
  if (failure != 0) RaiseSanityFailure(failure, found);
}

void GComClass::RaiseSanityFailure(int failure, const Guarded& found) const {
  TraceScope trace("GComClass::CheckSanity has FAILED!!!", [failure] { return GStr::Format("fail=%d", failure); });
  RaiseMemoryCorruption(failure == 1 ? "GComClass object" : "members of GComClass object", this, &found,
                        failure == 2 ? nullptr : &backup_, sizeof found, CurrentThreadErrorState());
}

void GComClass::Unload() {
  {
    Lock lock(*this);
    type_lib_ = nullptr;
    default_member_ = nullptr;
    // members_ owns the entries and member_order_ points at them, so both are emptied in one hold.
    // methods_initialised stays set: the table is not read again from a later object, and names
    // are then asked of the object.
    members_.clear();
    member_order_.clear();
  }
  Backup();
}

GStr GComClass::Display() const {
  Lock lock(*this);
  const int64_t idle = platform::CurrentClock().NowSeconds() - last_used_.load();
  // A class not yet read from its type information goes by its ProgID.
  const GStr& shown = name_.IsEmpty() ? prog_id_ : name_;
  // With a reference count of 3 and the MSXML flag set, the line begins with "  2*".
  return GStr::Format("%3d%c%s (%s) (idle for %s)\n", RefCount() - 1, guarded_.msxml ? '*' : ' ', shown.c_str(),
                      interface_name_.c_str(), FormatDuration(idle).c_str());
}
