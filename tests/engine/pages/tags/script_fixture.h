// Pages with script blocks, run through the test host with the script host
// installed (see control_tags_fixture.h for Generate and ExpectRefused).
//
//   EXPECT_EQ(Generate("<zscript language=\"JScript\">Write('a')</zscript>").body, "a");
#pragma once

#include <functional>
#include <string>

#include "engine/script/script_host.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"
#include "tests/fakes/fake_object_cache.h"

class ScriptPageTest : public ControlTagTest {
 protected:
  ScriptPageTest() { InstallScriptHost(); }

  // Sets an application parameter for the requests from now on.
  static void SetParam(const char* name, const char* value) {
    static_cast<FakeParam*>(GGlobal::Current()->GetParams().get())->values[name] = value;
  }
  // A page holding one JScript block after a first line, so that the tag
  // begins on line 2.
  static std::string Script(const std::string& body) {
    return "first line\n<zscript language=\"JScript\">" + body + "</zscript>";
  }
  // Runs `check` inside a request of an empty page (its host is
  // ProbeTag::host); what the request wrote.
  std::string InRequest(const std::function<void(GHttpRequest&)>& check) { return Generate("", check).body; }
  static std::string Attr(const refptr<GErrMsg>& error, const char* name) {
    const ErrorAttribute* attribute = error ? error->Attributes().Find(name) : nullptr;
    return attribute ? attribute->text.str() : "(none)";
  }
};
