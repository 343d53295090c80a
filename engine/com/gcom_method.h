// GComMethod and GComParam: one member of a class's member table (a method,
// a property getter or setter) and its parameter descriptions.
//
// A method is complete once its self-check copy is taken (Backup) and never
// changes after: any thread reads it without a lock. The self-check finds a
// member written over behind its back: failure 1 when its fields' checksum
// no longer matches, 2 when its name's and parameters' checksum does not, 3
// when the fields differ from their copy; each raises W012. A check compares
// with the copies first and computes the checksums only when something
// differs, to word the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "platform/com/com_types.h"

class GComClass;

// Invoke kinds; 7 for a member known only by name.
constexpr int32_t kInvokeFunc = 1;
constexpr int32_t kInvokePropertyGet = 2;
constexpr int32_t kInvokePropertyPut = 4;
constexpr int32_t kInvokePropertyPutRef = 8;
constexpr int32_t kInvokeByName = 7;

// Laid out without padding: a method's checksum reads the parameter array's
// bytes, every one of which must be set.
struct GComParam {
  GStr name;
  refptr<GComClass> klass;  // the class of an interface type
  VARTYPE type = 0;         // with VT_ARRAY for arrays; VT_DISPATCH for interfaces; 32 for enums
  uint16_t flags = 0;       // PARAMFLAG_*
  uint8_t depth = 0;        // pointer levels; a safe array adds one
  uint8_t reserved8 = 0;
  uint16_t reserved16 = 0;
};
static_assert(sizeof(GComParam) == sizeof(GStr) + sizeof(refptr<GComClass>) + 8, "no padding");

class GComMethod : public RefBase_TS {
 public:
  explicit GComMethod(const char* member_name) : name(member_name) {}
  ~GComMethod() override;  // where GComClass is complete

  GStr name;
  int32_t invoke_kind = 0;
  DISPID dispid = 0;
  int16_t param_count = 0;
  std::vector<GComParam> params;
  int16_t optional_count = 0;  // -1: any number of arguments
  int16_t result_index = -1;   // the PARAMFLAG_FRETVAL parameter
  GComParam result;

  // Parameters a caller gives: the result parameter is not one of them.
  int RealParamCount() const { return param_count - (result_index >= 0 ? 1 : 0); }
  bool IsVariadic() const { return optional_count < 0; }

  // Takes the checksums and copy; call once the fields are final.
  void Backup();
  // W012 after the report when the method was written over.
  void CheckSanity() const;
  // The name's and parameters' checksum, which the class's check folds in.
  uint16_t MemberChecksum() const;

 private:
  // The fields' bytes as the checksum covers them.
  struct Shape {
    int32_t invoke_kind;
    DISPID dispid;
    int16_t param_count;
    int16_t optional_count;
    int16_t result_index;
    VARTYPE result_type;
    uint8_t result_depth;
    uint8_t reserved;
    uint16_t result_flags;
    const char* name;
    const GComParam* params;
    const GComClass* result_class;
  };
  Shape TakeShape() const;

  uint16_t fields_checksum_ = 0;
  uint16_t member_checksum_ = 0;
  Shape backup_{};
  // The name's and the parameters' bytes as the member checksum covers them.
  std::string name_copy_;
  std::string params_copy_;
};
