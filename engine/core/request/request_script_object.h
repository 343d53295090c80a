// The request's script object: what script blocks and stylesheets reach the
// request through. The script bridge, built above the core, makes it: it
// installs its maker at start-up (InstallScriptObjectMaker); until then
// requests have none. A request makes its object on first use
// (GHttpRequest::GetScriptRequest) and deletes it with itself.
#pragma once

#include <memory>

class GHttpRequest;

class RequestScriptObject {
 public:
  virtual ~RequestScriptObject() = default;
};

using ScriptObjectMaker = std::unique_ptr<RequestScriptObject> (*)(GHttpRequest& request);

// Installs the maker (null: none); before the first request.
void InstallScriptObjectMaker(ScriptObjectMaker maker);
ScriptObjectMaker InstalledScriptObjectMaker();
