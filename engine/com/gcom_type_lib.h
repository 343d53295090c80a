// GComTypeLib: a type library loaded once per LIBID. Reading it makes its
// enumeration members named constants (upper-cased keys, the value read
// last wins) and gives every interface of it its class with a member table.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/com/gcom_entity.h"
#include "engine/values/model/zen_item.h"
#include "platform/com/type_info.h"


class GComTypeLib : public GComEntity {
 public:
  // Named with the upper-cased braced LIBID by the COM map before Init.
  explicit GComTypeLib(const GStr& name);

  // Reads the whole library in two passes: first every interface gets its
  // (empty) class, then each class reads its members, so interfaces that
  // refer to one another are read once each. `library_name` (may be null)
  // makes the interfaces known also as "<library_name>::<interface>". S017
  // "ITypeLib::GetTypeInfo" when a description cannot be had.
  void Init(ITypeLib* library, const char* library_name);
  // The constant's value (shared), or null; the name in any case.
  refptr<ZenItem> FindConstant(const char* name);
  // Makes `result` a list of the constant names, each with " = " and its
  // value when `with_values`.
  void ListConstants(ZenItem& result, bool with_values);
  int ConstantCount() const;

  void Unload() override;
  GStr Display() const override;

 private:
  void AddEnum(ITypeInfo* info, TYPEATTR* attributes);

  struct Constant {
    GStr name;  // upper-cased
    refptr<ZenItem> value;
  };
  // Absent until the first constant; entries keep the order first added.
  std::unique_ptr<std::vector<Constant>> constants_;
  std::unordered_map<std::string, size_t> index_;
};
