// Section values given directly, in the order in which a section key would
// list them: a text value answers String, a number answers Dword, and each
// reads as empty or 0 through the other (as a registry value of another type).
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "service/config/section_values.h"

class FakeSectionValues final : public GSectionValues {
 public:
  using Value = std::variant<const char*, uint32_t>;

  FakeSectionValues(std::initializer_list<std::pair<const char*, Value>> values) : values_(values) {}

  int Count() const override { return static_cast<int>(values_.size()); }
  GStr Name(int index) const override { return values_[index].first; }
  GStr String(const GStr& name) const override {
    const Value* value = Find(name);
    return value && std::holds_alternative<const char*>(*value) ? GStr(std::get<const char*>(*value)) : GStr();
  }
  uint32_t Dword(const GStr& name) const override {
    const Value* value = Find(name);
    return value && std::holds_alternative<uint32_t>(*value) ? std::get<uint32_t>(*value) : 0;
  }

 private:
  const Value* Find(const GStr& name) const {
    for (const auto& [n, v] : values_) {
      if (name.CompareNoCase(n) == 0) return &v;
    }
    return nullptr;
  }
  std::vector<std::pair<const char*, Value>> values_;
};
