// A request without a client, for work outside requests (commands, programs
// that evaluate expressions, tests): no headers, parameters, path or
// language, and no errors kept. `View` is the view it answers as:
// RequestView itself, or one that adds what a layer above asks of its
// requests (the values' scopes).
#pragma once

#include "engine/foundation/hooks/request_view.h"

template <typename View = RequestView>
class ClientlessRequest : public View {
 public:
  bool GetHeader(const char*, GStr&) override { return false; }
  GStr GetParam(const char*) override { return GStr(); }
  GStr GetUrlPath() override { return GStr(); }
  GStr GetQueryString() override { return GStr(); }
  GStr GetLanguage() override { return GStr(); }
  void AddError(const refptr<GErrMsg>&) override {}
};
