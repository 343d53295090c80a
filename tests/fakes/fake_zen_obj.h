// A test object for object values: properties "a" and "b" (numbers, "b"
// writable), a method "m" that returns its argument count, a property and a
// method "broken" whose reads and calls raise GFuncExc (S004 "object
// failed"), and an identity number that IsEqual compares. Header only, for
// tests that link the values.
#pragma once

#include <utility>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_obj.h"

class FakeZenObj : public ZenObj {
 public:
  explicit FakeZenObj(int identity, GStr name = "fake") : identity_(identity), name_(std::move(name)) {}

  GStr GetObjType() const override { return "Fake"; }
  GStr GetName() const override { return name_; }

  refptr<ZenItemData> GetProperty(const char* name) override {
    const GStr wanted(name);
    if (wanted == "a") return new ZenItemData(1.0, 0);
    if (wanted == "b") return new ZenItemData(b_, 0);
    if (wanted == "broken") Fail();
    return nullptr;
  }

  bool SetProperty(const char* path, const ZenItem& value) override {
    if (GStr(path) != "b") return false;
    b_ = value.GetNumber();
    return true;
  }

  refptr<ZenItem> CallMethod(ZenItem&, const char* method, const ZenItem& arguments) override {
    if (GStr(method) == "broken") Fail();
    if (GStr(method) != "m") return nullptr;
    return new ZenItem(static_cast<double>(arguments.GetListCount()), 0);
  }

  bool IsEqual(const ZenObj& other) const override {
    return identity_ == static_cast<const FakeZenObj&>(other).identity_;
  }

 private:
  [[noreturn]] static void Fail() {
    const refptr<GErrMsg> error = new GErrMsg('S', 4);
    error->SetAttr("errmsg", "object failed");
    throw new GFuncExc(error.get());
  }

  int identity_;
  GStr name_;
  double b_ = 2;
};

// Another class of object, for equality across classes.
class OtherZenObj : public FakeZenObj {
 public:
  using FakeZenObj::FakeZenObj;
};
