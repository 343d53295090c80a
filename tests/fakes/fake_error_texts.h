// Error text hooks (ErrorTextHooks) for tests: "$name", "${name}" and "$[name]" read
// the error's attributes, other "${...}" expressions are looked up in a table
// (one missing raises S004, as a failing expression would), and translated
// texts come from a table keyed "%c%03d.%s" (code and language).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/foundation/errors/error_text_hooks.h"
#include "tests/fakes/scoped_install.h"

class FakeErrorTexts : public ErrorTextHooks {
 public:
  GStr Expand(RequestView& request, GErrMsg& error, const GStr& text) override;
  bool FindOverride(char letter, int number, RequestView* request, GStr& title, GStr& details) override;

  std::map<std::string, GStr> expressions;                     // expression text -> its value
  std::map<std::string, std::pair<GStr, GStr>> translations;   // "W001.de" -> title, details
  int expansions = 0;
};

using ScopedErrorTexts = ScopedInstall<ErrorTextHooks, InstallErrorTextHooks>;
