// XML files of a temporary source directory in a real object cache, with a
// clock the test moves, the application's tables and catalogues as the test
// sets them, and a compact rendering of the trees.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/xmlmodels/xml_model.h"
#include "engine/objects/xmlmodels/xml_user_model.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"
#include "tests/fakes/raised_error.h"

class XmlModelTest : public ObjectCacheTestBase {
 protected:
  XmlModelTest() { environment_.application_cache = &cache_; }

  // Writes `name` below the source directory, dated `age` seconds ago.
  void WriteXml(const std::string& name, const std::string& text, int64_t age = 3 * 3600) {
    WriteSource(name, text, Now() - age);
  }
  // The model's tree as text, or "(no tree)".
  static std::string Rendered(XMLModel& model) {
    const refptr<XMLTree> tree = model.GetTree();
    return tree && tree->GetRoot() ? RenderNode(*tree->GetRoot()) : "(no tree)";
  }

  TestXmlEnvironment xml_environment_;
  ScopedXmlEnvironment use_xml_environment_{xml_environment_};
};
